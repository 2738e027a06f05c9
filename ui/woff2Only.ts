import type { Plugin } from 'vite';

const WOFF_FALLBACK = /,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g;

/**
 * Keeps only the .woff2 source of each of the font package's @font-face rules:
 * every engine the interface runs in reads .woff2, so the .woff fallbacks would
 * only add their files to the executable.
 */
export function woff2Only(css: string): string {
  const stripped = css.replace(WOFF_FALLBACK, '');
  if (/\.woff\)/.test(stripped))
    throw new Error('An @font-face rule names a .woff file in a form this build does not know');
  return stripped;
}

/** Applies woff2Only to the font package's style sheets, before Vite resolves their URLs. */
export function woff2OnlyPlugin(): Plugin {
  return {
    name: 'corvane-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      return /[\\/]@fontsource[\\/].+\.css$/.test(id) ? woff2Only(code) : null;
    },
  };
}
