/** Red, green and blue from 0 to 255. */
export type Rgb = readonly [number, number, number];

const HEX_COLOR = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})?$/;

function channels(match: RegExpExecArray): Rgb {
  const [, red = '', green = '', blue = ''] = match;
  return [Number.parseInt(red, 16), Number.parseInt(green, 16), Number.parseInt(blue, 16)];
}

/** A #RRGGBB colour, or null for any other text. */
export function parseHex(color: string): Rgb | null {
  const match = HEX_COLOR.exec(color);
  return match && match[4] === undefined ? channels(match) : null;
}

function hexPair(channel: number): string {
  return Math.round(Math.min(255, Math.max(0, channel)))
    .toString(16)
    .toUpperCase()
    .padStart(2, '0');
}

export function toHex([red, green, blue]: Rgb): string {
  return `#${hexPair(red)}${hexPair(green)}${hexPair(blue)}`;
}

/**
 * A #RRGGBB colour, or a #RRGGBBAA one laid over an opaque #RRGGBB backdrop
 * (how the screens' alpha-suffixed tints appear on their surface). Throws on
 * anything else: the callers are tables of this program's own colours.
 */
export function solidColor(color: string, backdrop?: string): Rgb {
  const match = HEX_COLOR.exec(color);
  if (!match) throw new Error(`not a #RRGGBB or #RRGGBBAA colour: ${color}`);
  if (match[4] === undefined) return channels(match);
  if (backdrop === undefined) throw new Error(`${color} is translucent and needs a backdrop`);
  return mix(channels(match), solidColor(backdrop), Number.parseInt(match[4], 16) / 255);
}

/** `top` laid over `bottom` at the given opacity, channel by channel as the browser blends. */
export function mix(top: Rgb, bottom: Rgb, opacity: number): Rgb {
  const blend = (i: 0 | 1 | 2) => top[i] * opacity + bottom[i] * (1 - opacity);
  return [blend(0), blend(1), blend(2)];
}

function linear(channel: number): number {
  const value = channel / 255;
  return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
}

/** WCAG 2 relative luminance, 0 for black to 1 for white. */
export function relativeLuminance([red, green, blue]: Rgb): number {
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

/** WCAG 2 contrast ratio, from 1 (none) to 21 (black on white). */
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [lighter, darker] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x) as [number, number];
  return (lighter + 0.05) / (darker + 0.05);
}

/** Hue in degrees, saturation and lightness from 0 to 1. */
export type Hsl = readonly [number, number, number];

export function toHsl([red, green, blue]: Rgb): Hsl {
  const [r, g, b] = [red / 255, green / 255, blue / 255];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const lightness = (max + min) / 2;
  const chroma = max - min;
  if (chroma === 0) return [0, 0, lightness];
  const saturation = chroma / (1 - Math.abs(2 * lightness - 1));
  const sector = max === r ? ((g - b) / chroma) % 6 : max === g ? (b - r) / chroma + 2 : (r - g) / chroma + 4;
  return [(sector * 60 + 360) % 360, saturation, lightness];
}

export function fromHsl([hue, saturation, lightness]: Hsl): Rgb {
  const amount = saturation * Math.min(lightness, 1 - lightness);
  const channel = (offset: number) => {
    const k = (offset + hue / 30) % 12;
    return (lightness - amount * Math.max(-1, Math.min(k - 3, 9 - k, 1))) * 255;
  };
  return [channel(0), channel(8), channel(4)];
}

/** The lowest contrast of a colour against any of the surfaces. */
export function worstContrast(color: Rgb, surfaces: readonly Rgb[]): number {
  return Math.min(...surfaces.map((surface) => contrastRatio(color, surface)));
}

const LIGHTNESS_STEP = 0.005;

/**
 * The colour with its HSL lightness moved as little as possible, darker or
 * lighter, until it reaches `ratio` against every surface; hue and saturation
 * stay. A colour that already reaches it comes back unchanged. The answer is
 * judged after rounding to #RRGGBB, as the style sheet will use it. Where no
 * lightness reaches the ratio, the better of black and white is the answer.
 */
export function readableShade(color: string, surfaces: readonly Rgb[], ratio: number): string {
  const rgb = solidColor(color);
  if (worstContrast(rgb, surfaces) >= ratio) return toHex(rgb);
  const [hue, saturation, lightness] = toHsl(rgb);
  for (let step = LIGHTNESS_STEP; step <= 1; step += LIGHTNESS_STEP) {
    for (const candidate of [lightness - step, lightness + step]) {
      if (candidate < 0 || candidate > 1) continue;
      const shade = toHex(fromHsl([hue, saturation, candidate]));
      if (worstContrast(solidColor(shade), surfaces) >= ratio) return shade;
    }
  }
  const black: Rgb = [0, 0, 0];
  const white: Rgb = [255, 255, 255];
  return worstContrast(black, surfaces) >= worstContrast(white, surfaces) ? '#000000' : '#FFFFFF';
}

/** Black or white, whichever stands out more on the fill. */
export function inkOn(fill: Rgb): '#000' | '#fff' {
  return contrastRatio([0, 0, 0], fill) >= contrastRatio([255, 255, 255], fill) ? '#000' : '#fff';
}
