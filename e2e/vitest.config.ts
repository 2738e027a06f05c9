import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Suites that drive a real browser or the real program: one file at a time,
// since they share the display, the emulators and two cores. Each project is
// run on its own (`--project NAME`, see the Makefile), so that only the ones
// that need the local cloud or a display start them.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 90_000,
    projects: [
      // Real screens over in-memory stores, in headless Chromium: no cloud.
      { extends: true, test: { name: 'fixtures', include: ['fixtures/**/*.e2e.ts'] } },
      // The production build in headless Chromium against the emulators.
      { extends: true, test: { name: 'browser', include: ['browser/**/*.e2e.ts'] } },
      // The data layer in Node against the emulators.
      { extends: true, test: { name: 'integration', include: ['integration/**/*.e2e.ts'] } },
      // The real program under WebKitWebDriver: the emulators and an X display.
      { extends: true, test: { name: 'desktop', include: ['desktop/**/*.e2e.ts'] } },
      // The project's scripts, which start emulators of their own on free ports.
      { extends: true, test: { name: 'scripts', include: ['scripts/**/*.e2e.ts'] } },
    ],
  },
});
