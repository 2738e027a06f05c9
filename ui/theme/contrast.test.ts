import { describe, expect, it } from 'vitest';
import { accentInk, accentSurfaces, accentTextColor, accentVeil, ACCENT_DIM_ALPHA } from './apply';
import {
  contrastRatio,
  fromHsl,
  inkOn,
  mix,
  parseHex,
  readableShade,
  solidColor,
  toHsl,
  worstContrast,
  type Rgb,
} from './contrast';
import { ACCENT_PRESETS, DARK_PALETTE, LIGHT_PALETTE, PALETTE_PROPERTIES, STATUS_COLORS, type Palette } from './tables';

const BLACK: Rgb = [0, 0, 0];
const WHITE: Rgb = [255, 255, 255];

describe('contrast arithmetic', () => {
  it.each([
    ['#000000', '#FFFFFF', 21],
    ['#FFFFFF', '#000000', 21],
    ['#777777', '#777777', 1],
    ['#777777', '#FFFFFF', 4.48],
    ['#3A4A60', '#07090D', 2.21],
  ])('%s against %s is %f:1', (a, b, ratio) => {
    expect(contrastRatio(solidColor(a), solidColor(b))).toBeCloseTo(ratio, 2);
  });

  it('lays a translucent colour over its backdrop as the browser blends', () => {
    expect(solidColor('#FF000080', '#0000FF').map(Math.round)).toEqual([128, 0, 127]);
    expect(solidColor('#12345600', '#ABCDEF')).toEqual([0xab, 0xcd, 0xef]);
    expect(mix(WHITE, BLACK, 0.25)).toEqual([63.75, 63.75, 63.75]);
  });

  it.each(['#ABC', 'AAFF00', '#GG0000', '', '#AAFF0022', 'red'])('reads %j as no #RRGGBB colour', (text) => {
    expect(parseHex(text)).toBeNull();
  });

  it('refuses what it cannot lay out as a solid colour', () => {
    expect(() => solidColor('#ABC')).toThrow(/not a #RRGGBB/);
    expect(() => solidColor('#AAFF0022')).toThrow(/needs a backdrop/);
  });

  it('puts black or white on a fill, whichever stands out more', () => {
    expect(inkOn(solidColor('#AA44FF'))).toBe('#000');
    expect(inkOn(solidColor('#3355FF'))).toBe('#fff');
    expect(inkOn(WHITE)).toBe('#000');
    expect(inkOn(BLACK)).toBe('#fff');
  });
});

describe('readableShade', () => {
  const light = [solidColor('#FFFFFF'), solidColor('#EEF1F8')];
  const dark = [solidColor('#07090D'), solidColor('#0F1220')];

  it('returns a colour that already reads unchanged', () => {
    expect(readableShade('#0d1118', light, 4.5)).toBe('#0D1118');
  });

  it.each([
    ['lime on light surfaces', '#AAFF00', light],
    ['orange on light surfaces', '#FF8800', light],
    ['purple on dark surfaces', '#AA44FF', dark],
    ['a grey on dark surfaces', '#3A4A60', dark],
  ])('moves %s just far enough, keeping the hue', (_, color, surfaces) => {
    const original = toHsl(solidColor(color));
    const shade = solidColor(readableShade(color, surfaces, 4.5));
    expect(worstContrast(shade, surfaces)).toBeGreaterThanOrEqual(4.5);
    const [hue, saturation, lightness] = toHsl(shade);
    expect(Math.abs(hue - original[0])).toBeLessThan(2);
    // A little less change and it would not read: the shade is the nearest that does.
    const closer = fromHsl([hue, saturation, lightness + Math.sign(original[2] - lightness) * 0.01]);
    expect(worstContrast(closer, surfaces)).toBeLessThan(4.5);
  });

  it('falls back to black or white where no shade of the hue reaches the ratio', () => {
    // On #777 black reaches 4.69:1 and white 4.48:1; on #666, 3.66:1 and 5.74:1.
    expect(readableShade('#FF0000', [solidColor('#777777')], 5)).toBe('#000000');
    expect(readableShade('#FF0000', [solidColor('#666666')], 6)).toBe('#FFFFFF');
  });
});

/** One colour on one background and the contrast it must reach there. */
interface Pair {
  readonly what: string;
  readonly color: string;
  readonly on: Rgb;
  readonly min: number;
}

const TEXT = 4.5;
const EDGE = 3;
const THEMES = [
  ['dark', DARK_PALETTE],
  ['light', LIGHT_PALETTE],
] as const;

/** The palette colour behind a `var(--…)` that the status table names. */
function paletteColor(palette: Palette, reference: string): string {
  const property = /^var\((--[a-z-]+)\)$/.exec(reference)?.[1];
  const key = PALETTE_PROPERTIES.find(([, name]) => name === property)?.[0];
  if (!key) throw new Error(`${reference} is no palette property`);
  return palette[key];
}

function themePairs(theme: string, palette: Palette): Pair[] {
  const main = solidColor(palette.BG_MAIN);
  const card = solidColor(palette.BG_CARD);
  const sheet = solidColor(palette.BG_SHEET);
  const backgrounds = [
    ['the page', main],
    ['a card', card],
    ['a dialog', sheet],
  ] as const;
  const pairs: Pair[] = backgrounds.flatMap(([where, on]) => [
    { what: `${theme}: secondary text on ${where}`, color: palette.TEXT_SEC, on, min: TEXT },
    { what: `${theme}: muted text and placeholders on ${where}`, color: palette.TEXT_MUTED, on, min: TEXT },
    { what: `${theme}: danger text on ${where}`, color: palette.DANGER, on, min: TEXT },
    { what: `${theme}: a field's edge on ${where}`, color: palette.BORDER_FIELD, on, min: EDGE },
  ]);
  // A done card is the card colour at 55 % over the page (project.css).
  pairs.push({
    what: `${theme}: done idea text on its faded card`,
    color: palette.TEXT_MUTED,
    on: mix(card, main, 0.55),
    min: TEXT,
  });
  for (const [where, under] of [
    ['card', palette.BG_CARD],
    ['hovered tab', palette.BG_SHEET],
  ] as const) {
    pairs.push({
      what: `${theme}: idle tab count on its veil over a ${where}`,
      color: palette.TEXT_SEC,
      on: solidColor('#ffffff1f', under),
      min: TEXT,
    });
  }
  for (const [status, { color, text }] of Object.entries(STATUS_COLORS)) {
    const ink = paletteColor(palette, text);
    pairs.push(
      {
        what: `${theme}: ${status} chip and badge text`,
        color: ink,
        on: solidColor(`${color}18`, palette.BG_CARD),
        min: TEXT,
      },
      {
        what: `${theme}: chosen ${status} status button text`,
        color: ink,
        on: solidColor(`${color}15`, palette.BG_SHEET),
        min: TEXT,
      },
    );
  }
  return pairs;
}

function accentPairs(theme: string, palette: Palette, accent: string, id: string): Pair[] {
  const fill = solidColor(accent);
  const ink = accentInk(accent, palette);
  const text = accentTextColor(accent) === '#000' ? '#000000' : '#FFFFFF';
  const tintOverPage = solidColor(`${accent}${ACCENT_DIM_ALPHA}`, palette.BG_MAIN);
  const ringBackgrounds = [palette.BG_MAIN, palette.BG_CARD, palette.BG_SHEET].map((color) => solidColor(color));
  return [
    ...accentSurfaces(palette, fill).map((on, i) => ({
      what: `${theme} ${id}: accent text and links on surface ${i + 1}`,
      color: ink,
      on,
      min: TEXT,
    })),
    ...ringBackgrounds.map((on, i) => ({
      what: `${theme} ${id}: focus ring and selection edge on background ${i + 1}`,
      color: ink,
      on,
      min: EDGE,
    })),
    { what: `${theme} ${id}: text on the accent fill`, color: text, on: fill, min: TEXT },
    {
      what: `${theme} ${id}: count in the active tab`,
      color: text,
      on: solidColor(accentVeil(accent), accent),
      min: TEXT,
    },
    { what: `${theme} ${id}: secondary text in a selected card`, color: palette.TEXT_SEC, on: tintOverPage, min: TEXT },
  ];
}

const PAIRS: Pair[] = THEMES.flatMap(([theme, palette]) => [
  ...themePairs(theme, palette),
  ...ACCENT_PRESETS.flatMap((preset) => accentPairs(theme, palette, preset.color, preset.id)),
]);

describe('every colour pair that matters, in both themes and with every accent', () => {
  it.each(PAIRS.map((pair) => [pair.what, pair.min, pair] as const))('%s reaches %s:1', (_, min, { color, on }) => {
    expect(contrastRatio(solidColor(color), on)).toBeGreaterThanOrEqual(min);
  });
});

describe('the accent for text and lines', () => {
  it.each(
    THEMES.flatMap(([theme, palette]) =>
      ACCENT_PRESETS.map((preset) => [theme, preset.id, preset.color, palette] as const),
    ),
  )('%s %s keeps the accent hue', (_, __, accent, palette) => {
    const ink = accentInk(accent, palette);
    expect(Math.abs(toHsl(solidColor(ink))[0] - toHsl(solidColor(accent))[0])).toBeLessThan(2);
  });

  it('is the accent itself where it already reads, and a darker shade on light surfaces', () => {
    const ink = (palette: Palette) =>
      Object.fromEntries(ACCENT_PRESETS.map((preset) => [preset.id, accentInk(preset.color, palette)]));
    expect(ink(DARK_PALETTE)).toEqual({
      lime: '#AAFF00',
      blue: '#00AAFF',
      purple: '#B256FF',
      orange: '#FF8800',
      pink: '#FF44AA',
      cyan: '#00FFCC',
    });
    expect(ink(LIGHT_PALETTE)).toEqual({
      lime: '#507800',
      blue: '#006EA6',
      purple: '#8E07FF',
      orange: '#A15600',
      pink: '#C6006C',
      cyan: '#007A62',
    });
  });

  it('leaves an accent that is not #RRGGBB as it is, with the darkening veil', () => {
    expect(accentInk('#ABC', LIGHT_PALETTE)).toBe('#ABC');
    expect(accentVeil('#ABC')).toBe('#0000002e');
  });
});
