import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here('./assets'),
  publicDir: here('./assets/public'),
  envDir: here('..'),
  envPrefix: 'CORVANE_',
  base: '/',
  build: {
    outDir: here('../build/ui'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    root: here('.'),
    include: ['**/*.test.{ts,tsx}'],
    environment: 'node',
    setupFiles: [here('./test-setup.ts')],
  },
});
