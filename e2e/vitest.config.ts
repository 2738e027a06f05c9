import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Suites that drive a real browser or the real program: one file at a time,
// since they share the display, the emulators and two cores.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 90_000,
  },
});
