import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { woff2Only } from './woff2Only';

const fontCss = (weight: number) =>
  readFileSync(createRequire(import.meta.url).resolve(`@fontsource/montserrat/${weight}.css`), 'utf8');

describe('woff2Only', () => {
  it.each([400, 500, 600, 700, 800])(
    "leaves the package's %i weight one .woff2 source per subset and no .woff",
    (weight) => {
      const css = fontCss(weight);
      const stripped = woff2Only(css);
      const faces = css.match(/@font-face/g)?.length ?? 0;
      expect(faces).toBeGreaterThan(0);
      expect(stripped.match(/src: url\([^)]+\.woff2\) format\('woff2'\);/g)).toHaveLength(faces);
      expect(stripped).not.toMatch(/\.woff\)/);
    },
  );

  it('refuses a rule whose .woff source it cannot remove', () => {
    expect(() => woff2Only("src: url(a.woff) format('woff');")).toThrow(/\.woff file/);
  });
});
