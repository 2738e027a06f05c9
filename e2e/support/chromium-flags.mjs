// Debian's Chromium as the tests and benchmarks run it; plain JavaScript so the
// benchmark scripts can use it without a TypeScript step.
export const CHROMIUM_PATH = process.env.CORVANE_CHROMIUM ?? '/usr/bin/chromium';

// Flags that keep Chromium quiet on a machine without internet access.
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
