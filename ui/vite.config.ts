import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { contentSecurityPolicy, POLICY_FILE } from './contentPolicy.ts';
import { readConfig } from './data/config.ts';
import { woff2OnlyPlugin } from './woff2Only.ts';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

/**
 * Writes the interface's Content-Security-Policy to `<outDir>-policy/`, outside
 * the served files, for the shell's build to embed. It reads the same CORVANE_
 * variables as the interface, so the two cannot disagree.
 */
function contentPolicyFile(): Plugin {
  let env: Record<string, string | boolean | undefined> = {};
  return {
    name: 'corvane-content-policy',
    apply: 'build',
    configResolved(config) {
      env = config.env;
    },
    writeBundle(options, bundle) {
      const entry = bundle['index.html'];
      if (!options.dir || entry?.type !== 'asset') throw new Error('The interface build has no entry page');
      const folder = `${options.dir}-policy`;
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, POLICY_FILE), contentSecurityPolicy(readConfig(env), String(entry.source)));
    },
  };
}

export default defineConfig({
  root: here('./assets'),
  publicDir: here('./assets/public'),
  envDir: here('..'),
  envPrefix: 'CORVANE_',
  base: '/',
  plugins: [contentPolicyFile(), woff2OnlyPlugin()],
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
