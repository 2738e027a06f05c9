import type { Settings } from './settings';
import { DARK_PALETTE, LIGHT_PALETTE, PALETTE_PROPERTIES } from './tables';

/** What applying a theme touches on the document's root element. */
export interface ThemeRoot {
  readonly style: Pick<CSSStyleDeclaration, 'setProperty'>;
  setAttribute(name: string, value: string): void;
}

const HEX_PAIR = /^[0-9a-fA-F]{2}$/;

/**
 * Brightness of a #RRGGBB colour from 0 to 1. A colour whose three pairs are
 * not all hexadecimal has no brightness and gives NaN, which compares false
 * against any threshold.
 */
export function luminance(color: string): number {
  const digits = color.slice(1);
  const pairs = [digits.slice(0, 2), digits.slice(2, 4), digits.slice(4, 6)];
  if (!color.startsWith('#') || !pairs.every((pair) => HEX_PAIR.test(pair))) return Number.NaN;
  const [red, green, blue] = pairs.map((pair) => Number.parseInt(pair, 16)) as [number, number, number];
  return (0.299 * red + 0.587 * green + 0.114 * blue) / 255;
}

/** Black text only on an accent brighter than one half; NaN falls to white. */
export function accentTextColor(accent: string): string {
  return luminance(accent) > 0.5 ? '#000' : '#fff';
}

/** Writes the fourteen colour properties and `data-theme` onto the root. */
export function applyTheme(settings: Settings, root: ThemeRoot = document.documentElement): void {
  const palette = settings.theme === 'dark' ? DARK_PALETTE : LIGHT_PALETTE;
  for (const [key, property] of PALETTE_PROPERTIES) root.style.setProperty(property, palette[key]);
  root.style.setProperty('--accent', settings.accent);
  root.style.setProperty('--accent-text', accentTextColor(settings.accent));
  root.style.setProperty('--accent-dim', `${settings.accent}22`);
  root.setAttribute('data-theme', settings.theme);
}
