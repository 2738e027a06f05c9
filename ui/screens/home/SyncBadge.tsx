import type { SyncStatus } from '../../data/syncEngine';
import type { MessageKey, Translator } from '../../i18n';

const LOOKS: Record<SyncStatus, { dot: string; className: string; key: MessageKey }> = {
  synced: { dot: 'var(--status-rdy)', className: 'sync-dot', key: 'app.synced' },
  syncing: { dot: 'var(--accent)', className: 'sync-dot syncing', key: 'app.syncing' },
  offline: { dot: '#FF5555', className: 'sync-dot', key: 'app.offline' },
  idle: { dot: 'var(--text-muted)', className: 'sync-dot', key: 'app.idle' },
};

/**
 * The sync engine's state as a dot and a word, any state it does not know
 * read as idle; its tooltip tells how many changes the cloud has not yet.
 */
export function SyncBadge({ status, unsent, t }: { status: string; unsent: number; t: Translator }) {
  const look = Object.hasOwn(LOOKS, status) ? LOOKS[status as SyncStatus] : LOOKS.idle;
  const tooltip =
    unsent > 0
      ? t('app.unsent_changes', { count: unsent })
      : status === 'synced'
        ? t('app.all_changes_sent')
        : undefined;
  return (
    <div className="sync-badge" title={tooltip}>
      <span className={look.className} style={{ background: look.dot }} />
      {t(look.key)}
    </div>
  );
}
