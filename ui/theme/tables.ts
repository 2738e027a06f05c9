import type { CategoryId, ProjectStatus } from '../data/records';
import type { MessageKey } from '../i18n';

/** The thirteen colours of a theme. The text colours reach 4.5:1 on every background of their theme. */
export interface Palette {
  BG_MAIN: string;
  BG_CARD: string;
  BG_SHEET: string;
  BORDER: string;
  BORDER_ACT: string;
  /** The edge of a field or check box, which tells where the control is: 3:1 against the backgrounds. */
  BORDER_FIELD: string;
  TEXT_PRI: string;
  TEXT_SEC: string;
  TEXT_MUTED: string;
  STATUS_DEV: string;
  STATUS_RDY: string;
  STATUS_IDEA: string;
  /** Errors and destructive actions. */
  DANGER: string;
}

/** Each palette colour and the custom property it sets, in the order they are written. */
export const PALETTE_PROPERTIES: ReadonlyArray<readonly [keyof Palette, string]> = [
  ['BG_MAIN', '--bg-main'],
  ['BG_CARD', '--bg-card'],
  ['BG_SHEET', '--bg-sheet'],
  ['BORDER', '--border'],
  ['BORDER_ACT', '--border-act'],
  ['BORDER_FIELD', '--border-field'],
  ['TEXT_PRI', '--text-pri'],
  ['TEXT_SEC', '--text-sec'],
  ['TEXT_MUTED', '--text-muted'],
  ['STATUS_DEV', '--status-dev'],
  ['STATUS_RDY', '--status-rdy'],
  ['STATUS_IDEA', '--status-idea'],
  ['DANGER', '--danger'],
];

export const DARK_PALETTE: Readonly<Palette> = Object.freeze({
  BG_MAIN: '#07090D',
  BG_CARD: '#0D1018',
  BG_SHEET: '#0F1220',
  BORDER: '#151C2A',
  BORDER_ACT: '#1E2D45',
  BORDER_FIELD: '#426297',
  TEXT_PRI: '#F0F2F5',
  TEXT_SEC: '#8A9BB0',
  TEXT_MUTED: '#657FA2',
  STATUS_DEV: '#FF9443',
  STATUS_RDY: '#00E5A0',
  STATUS_IDEA: '#9B8FFF',
  DANGER: '#FF5555',
});

export const LIGHT_PALETTE: Readonly<Palette> = Object.freeze({
  BG_MAIN: '#F4F6FB',
  BG_CARD: '#FFFFFF',
  BG_SHEET: '#EEF1F8',
  BORDER: '#E2E8F2',
  BORDER_ACT: '#C8D3E8',
  BORDER_FIELD: '#6E8BC2',
  TEXT_PRI: '#0D1118',
  TEXT_SEC: '#4A5878',
  TEXT_MUTED: '#5A6F8E',
  STATUS_DEV: '#AB4F0C',
  STATUS_RDY: '#00795A',
  STATUS_IDEA: '#5E4FEB',
  DANGER: '#DC0000',
});

export interface AccentPreset {
  readonly id: string;
  readonly color: string;
  /** The catalogue's name of the colour: the swatch's tooltip and accessible name. */
  readonly nameKey: Extract<MessageKey, `accents.${string}`>;
}

/** In the order of the settings screen's swatches. */
export const ACCENT_PRESETS: readonly AccentPreset[] = Object.freeze([
  { id: 'lime', color: '#AAFF00', nameKey: 'accents.lime' },
  { id: 'blue', color: '#00AAFF', nameKey: 'accents.blue' },
  { id: 'purple', color: '#AA44FF', nameKey: 'accents.purple' },
  { id: 'orange', color: '#FF8800', nameKey: 'accents.orange' },
  { id: 'pink', color: '#FF44AA', nameKey: 'accents.pink' },
  { id: 'cyan', color: '#00FFCC', nameKey: 'accents.cyan' },
]);

/**
 * Status colours for chips, badges, card bars and status buttons. `color` is
 * the dark palette's and stays so in the light theme, since screens append
 * alpha digits to it for tints and need one fixed #RRGGBB per status. `text`
 * is the theme's own status colour, which reads on those tints.
 */
export const STATUS_COLORS: Readonly<Record<ProjectStatus, { readonly color: string; readonly text: string }>> =
  Object.freeze({
    dev: { color: '#FF9443', text: 'var(--status-dev)' },
    ready: { color: '#00E5A0', text: 'var(--status-rdy)' },
    idea: { color: '#9B8FFF', text: 'var(--status-idea)' },
  });

/** The icon of each idea category's tab; the categories and their order are the records'. */
export const CATEGORY_EMOJI: Readonly<Record<CategoryId, string>> = Object.freeze({
  features: '✨',
  design: '🎨',
  bugs: '🐛',
  notes: '📝',
});

/**
 * The icons of the project forms' emoji grid. The hammer-and-wrench and the
 * building-construction icons need U+FE0F to be drawn as emoji; the escapes
 * keep that selector visible here.
 */
export const PROJECT_EMOJI: readonly string[] = Object.freeze([
  '🧠',
  '🚀',
  '⚡',
  '🔥',
  '💡',
  '🎯',
  '\u{1F6E0}\u{FE0F}',
  '🌊',
  '🎮',
  '📱',
  '🤖',
  '🌐',
  '💎',
  '\u{1F3D7}\u{FE0F}',
  '🔬',
  '🎵',
  '📊',
  '🌙',
  '🦋',
  '🔮',
]);
