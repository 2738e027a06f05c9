import { contrastRatio, inkOn, mix, parseHex, readableShade, solidColor, type Rgb } from './contrast';
import type { Settings } from './settings';
import { DARK_PALETTE, LIGHT_PALETTE, PALETTE_PROPERTIES, type Palette } from './tables';

/** What applying a theme touches on the document's root element. */
export interface ThemeRoot {
  readonly style: Pick<CSSStyleDeclaration, 'setProperty'>;
  setAttribute(name: string, value: string): void;
}

/** Text, and links in it, meets this contrast against what it sits on. */
export const TEXT_RATIO = 4.5;

/** The opacity of `--accent-dim`, as the two hex digits appended to the accent. */
export const ACCENT_DIM_ALPHA = '22';

const DARK_VEIL = '#0000002e';
const LIGHT_VEIL = '#ffffff2e';

/** Black or white text on the accent fill, whichever reads better; an accent that is not #RRGGBB gets white. */
export function accentTextColor(accent: string): '#000' | '#fff' {
  const fill = parseHex(accent);
  return fill ? inkOn(fill) : '#fff';
}

/**
 * What accent-coloured text and lines sit on in a theme: its three
 * backgrounds, and the accent's own tint (a selected card, the avatar) over
 * the page and over a card.
 */
export function accentSurfaces(palette: Palette, accent: Rgb): Rgb[] {
  const alpha = Number.parseInt(ACCENT_DIM_ALPHA, 16) / 255;
  const main = solidColor(palette.BG_MAIN);
  const card = solidColor(palette.BG_CARD);
  return [main, card, solidColor(palette.BG_SHEET), mix(accent, main, alpha), mix(accent, card, alpha)];
}

/**
 * The accent for text, thin lines and focus rings: the accent itself where it
 * reads on the theme's surfaces, else the nearest shade of its hue that does.
 * An accent that is not #RRGGBB is used as it is.
 */
export function accentInk(accent: string, palette: Palette): string {
  const rgb = parseHex(accent);
  return rgb ? readableShade(accent, accentSurfaces(palette, rgb), TEXT_RATIO) : accent;
}

/**
 * The veil under a count inside an accent-filled tab: a darkening one, or a
 * lightening one where darkening would take the tab's text below the ratio.
 */
export function accentVeil(accent: string): string {
  const fill = parseHex(accent);
  if (!fill) return DARK_VEIL;
  const ink: Rgb = accentTextColor(accent) === '#000' ? [0, 0, 0] : [255, 255, 255];
  return contrastRatio(ink, solidColor(DARK_VEIL, accent)) >= TEXT_RATIO ? DARK_VEIL : LIGHT_VEIL;
}

/** Writes the palette's and the accent's colour properties and `data-theme` onto the root. */
export function applyTheme(settings: Settings, root: ThemeRoot = document.documentElement): void {
  const palette = settings.theme === 'dark' ? DARK_PALETTE : LIGHT_PALETTE;
  for (const [key, property] of PALETTE_PROPERTIES) root.style.setProperty(property, palette[key]);
  root.style.setProperty('--accent', settings.accent);
  root.style.setProperty('--accent-text', accentTextColor(settings.accent));
  root.style.setProperty('--accent-dim', `${settings.accent}${ACCENT_DIM_ALPHA}`);
  root.style.setProperty('--accent-ink', accentInk(settings.accent, palette));
  root.style.setProperty('--accent-veil', accentVeil(settings.accent));
  root.setAttribute('data-theme', settings.theme);
}
