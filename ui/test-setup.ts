import { configure } from '@testing-library/dom';
// IndexedDB for the local copy: each test hands the stores a fresh factory of its own.
import 'fake-indexeddb/auto';

// Lazily loaded screens can take more than the default second on a busy machine;
// a wait that ends early is a failure, a longer limit only costs time when one fails.
configure({ asyncUtilTimeout: 10_000 });

// jsdom lays nothing out and has no ResizeObserver: for screens that watch a
// size, nothing ever changes size. Tests that report sizes stub their own.
if (typeof globalThis.ResizeObserver === 'undefined') {
  globalThis.ResizeObserver = class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  };
}
