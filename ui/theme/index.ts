export { accentTextColor, applyTheme, luminance, type ThemeRoot } from './apply';
export { DEFAULT_SETTINGS, SETTINGS_KEY, type Settings, type StoredSettings } from './settings';
export { SettingsStore, type SettingsListener, type SettingsStorage } from './SettingsStore';
export {
  ACCENT_PRESETS,
  CATEGORIES,
  DARK_PALETTE,
  LIGHT_PALETTE,
  PALETTE_PROPERTIES,
  PROJECT_EMOJI,
  STATUS_COLORS,
  type AccentPreset,
  type CategoryId,
  type Palette,
  type StatusId,
} from './tables';
