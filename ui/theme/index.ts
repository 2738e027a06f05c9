export { accentTextColor, applyTheme, type ThemeRoot } from './apply';
export { DEFAULT_SETTINGS, type Settings, type StoredSettings } from './settings';
export { SettingsStore, type SettingsStorage } from './SettingsStore';
export {
  ACCENT_PRESETS,
  CATEGORY_EMOJI,
  DARK_PALETTE,
  LIGHT_PALETTE,
  PALETTE_PROPERTIES,
  PROJECT_EMOJI,
  STATUS_COLORS,
  type AccentPreset,
  type Palette,
} from './tables';
