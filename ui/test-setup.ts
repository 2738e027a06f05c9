import { configure } from '@testing-library/dom';

// Lazily loaded screens can take more than the default second on a busy machine;
// a wait that ends early is a failure, a longer limit only costs time when one fails.
configure({ asyncUtilTimeout: 10_000 });
