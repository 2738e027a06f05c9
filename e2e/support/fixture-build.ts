import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { woff2OnlyPlugin } from '../../ui/woff2Only';

/** Pages under e2e/fixtures/ that show real screens over in-memory stores. */
export type FixtureName = 'frame-screens' | 'home' | 'project-screen' | 'theme';

/** Builds a fixture page with Vite (production mode) into `outDir`. */
export async function buildFixture(name: FixtureName, outDir: string): Promise<void> {
  await build({
    configFile: false,
    root: fileURLToPath(new URL(`../fixtures/${name}/`, import.meta.url)),
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [woff2OnlyPlugin()],
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
  });
}
