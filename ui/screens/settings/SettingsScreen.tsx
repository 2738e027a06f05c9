import { useState } from 'react';
import { useNavigate } from 'react-router';
import { LANGUAGES } from '../../i18n';
import { ACCENT_PRESETS } from '../../theme';
import { APP_VERSION } from '../../version';
import { useSession, useSettings, useTranslator } from '../../stores/hooks';
import { ScreenHeading } from '../shared/ScreenHeading';
import { accountName, avatarInitial } from './account';
import { BackupExportButtons, BackupSection, BackupStatusLine } from './BackupSection';
import { DeleteAccountDialog } from './DeleteAccountDialog';
import { ImportSummaryDialog } from './ImportSummaryDialog';
import { SettingsRow } from './SettingsRow';
import { SignOutButton } from './SignOutDialog';
import { useAccountDeletion } from './useAccountDeletion';
import { useBackup } from './useBackup';

const THEMES = [
  { value: 'dark', icon: '🌙', key: 'settings.theme_dark' },
  { value: 'light', icon: '☀️', key: 'settings.theme_light' },
] as const;

/** Appearance, data, account and about: the settings of this device and the account's own actions. */
export function SettingsScreen() {
  const { user } = useSession();
  const { settings, save } = useSettings();
  const t = useTranslator();
  const navigate = useNavigate();
  const [confirmOpen, setConfirmOpen] = useState(false);
  const backup = useBackup();
  const deletion = useAccountDeletion(() => void navigate('/login'));

  function closeDeletion() {
    setConfirmOpen(false);
    deletion.closed();
  }

  const account = user ?? { email: null, displayName: null };

  return (
    <div className="page">
      <header className="header">
        <div className="header-left">
          <button type="button" className="btn-ghost" onClick={() => void navigate('/')}>
            {'← '}
            {t('app.back')}
          </button>
          <ScreenHeading className="header-title">{t('settings.title')}</ScreenHeading>
        </div>
      </header>
      <main className="main">
        <div className="settings-wrap">
          <section className="settings-section">
            <div className="settings-heading">{t('settings.appearance')}</div>
            <SettingsRow label={t('settings.theme')} hint={t('settings.theme_hint')}>
              <div className="toggle-group">
                {THEMES.map((theme) => (
                  <button
                    type="button"
                    key={theme.value}
                    className={`toggle-btn${settings.theme === theme.value ? ' active' : ''}`}
                    aria-pressed={settings.theme === theme.value}
                    onClick={() => save({ theme: theme.value })}
                  >
                    {`${theme.icon} ${t(theme.key)}`}
                  </button>
                ))}
              </div>
            </SettingsRow>
            <SettingsRow label={t('settings.accent_color')} hint={t('settings.accent_hint')}>
              <div className="accent-swatches">
                {ACCENT_PRESETS.map((preset) => (
                  <button
                    type="button"
                    key={preset.id}
                    className={`accent-dot${settings.accent === preset.color ? ' active' : ''}`}
                    style={{ background: preset.color }}
                    title={t(preset.nameKey)}
                    aria-label={t(preset.nameKey)}
                    aria-pressed={settings.accent === preset.color}
                    onClick={() => save({ accent: preset.color })}
                  />
                ))}
              </div>
            </SettingsRow>
            <SettingsRow label={t('settings.language')} hint={t('settings.language_hint')}>
              <select
                className="lang-select"
                aria-label={t('settings.language')}
                value={settings.lang}
                onChange={(event) => save({ lang: event.target.value })}
              >
                {LANGUAGES.map((language) => (
                  <option key={language.code} value={language.code}>
                    {`${language.flag} ${language.name}`}
                  </option>
                ))}
              </select>
            </SettingsRow>
          </section>
          <BackupSection t={t} backup={backup} />
          <section className="settings-section">
            <div className="settings-heading">{t('settings.account')}</div>
            <div className="settings-row">
              <div className="account-info">
                <div className="account-avatar">{avatarInitial(account)}</div>
                <div>
                  <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                    <div className="account-email">{accountName(account)}</div>
                  </div>
                  {account.displayName && <div className="settings-hint">{account.email}</div>}
                </div>
              </div>
            </div>
            <SettingsRow label={t('settings.sign_out')} hint={t('settings.sign_out_hint')}>
              <SignOutButton label={t('settings.sign_out')} />
            </SettingsRow>
            <SettingsRow
              label={t('settings.delete_account')}
              hint={deletion.dataGone ? t('settings.delete_data_gone') : t('settings.delete_account_hint')}
              labelColor="var(--danger)"
            >
              <button type="button" className="btn-danger" onClick={() => setConfirmOpen(true)}>
                {t('settings.delete_account')}
              </button>
            </SettingsRow>
          </section>
          <section className="settings-section">
            <div className="settings-heading">{t('settings.about')}</div>
            <SettingsRow label="Corvane Desktop" hint={`v${APP_VERSION}`} />
          </section>
        </div>
      </main>
      {confirmOpen && (
        <DeleteAccountDialog t={t} deletion={deletion} email={user?.email ?? null} onClose={closeDeletion}>
          <p className="settings-hint">{t('backup.before_delete')}</p>
          <BackupExportButtons t={t} backup={backup} />
          <BackupStatusLine backup={backup} />
        </DeleteAccountDialog>
      )}
      {backup.summary && <ImportSummaryDialog t={t} summary={backup.summary} onClose={backup.closeSummary} />}
    </div>
  );
}
