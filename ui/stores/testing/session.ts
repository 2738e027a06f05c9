import { act } from '@testing-library/react';
import { vi } from 'vitest';
import type { Stores } from '../createStores';

/** Starts the session, as the frame does, and waits until the restored user's list is in the project store. */
export async function signInAndLoad(stores: Stores): Promise<void> {
  await act(async () => {
    await stores.projects.load();
    stores.session.start();
    await vi.waitFor(() => {
      if (!stores.projects.loaded) throw new Error('the project list is not loaded yet');
    });
  });
}

/** A promise whose outcome the test decides. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
