import type { Translator } from '../../i18n';
import { SettingsRow } from './SettingsRow';
import type { Backup } from './useBackup';

/** What the last export or import is doing or did; always present, so that screen readers hear each change. */
export function BackupStatusLine({ backup }: { backup: Backup }) {
  const { status } = backup;
  return (
    <p className={`backup-status backup-status-${status.kind}`} role="status">
      {status.kind === 'idle' ? '' : status.text}
    </p>
  );
}

/** One of the backup's actions: unavailable until the list is read and while another runs. */
function BackupButton({ backup, onClick, children }: { backup: Backup; onClick: () => void; children: string }) {
  return (
    <button type="button" className="btn-ghost" disabled={backup.busy || !backup.ready} onClick={onClick}>
      {children}
    </button>
  );
}

/** The two exports, as the delete-account dialog offers them before everything goes. */
export function BackupExportButtons({ t, backup }: { t: Translator; backup: Backup }) {
  return (
    <div className="backup-buttons">
      <BackupButton backup={backup} onClick={backup.exportJson}>
        {t('backup.export_json_button')}
      </BackupButton>
      <BackupButton backup={backup} onClick={backup.exportMarkdown}>
        {t('backup.export_markdown_button')}
      </BackupButton>
    </div>
  );
}

/** The settings' data section: export to JSON or Markdown, and import a JSON backup. */
export function BackupSection({ t, backup }: { t: Translator; backup: Backup }) {
  return (
    <section className="settings-section" aria-labelledby="settings-data-heading">
      <div className="settings-heading" id="settings-data-heading">
        {t('settings.data')}
      </div>
      <SettingsRow label={t('backup.export_json')} hint={t('backup.export_json_hint')}>
        <BackupButton backup={backup} onClick={backup.exportJson}>
          {t('backup.export_json_button')}
        </BackupButton>
      </SettingsRow>
      <SettingsRow label={t('backup.export_markdown')} hint={t('backup.export_markdown_hint')}>
        <BackupButton backup={backup} onClick={backup.exportMarkdown}>
          {t('backup.export_markdown_button')}
        </BackupButton>
      </SettingsRow>
      <SettingsRow label={t('backup.import')} hint={t('backup.import_hint')}>
        <BackupButton backup={backup} onClick={backup.importJson}>
          {t('backup.import_button')}
        </BackupButton>
      </SettingsRow>
      <div className="settings-row backup-status-row">
        <BackupStatusLine backup={backup} />
      </div>
    </section>
  );
}
