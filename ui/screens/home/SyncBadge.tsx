import type { SyncStatus } from '../../data/syncEngine';
import type { Translator } from '../../i18n';

const LOOKS: Record<SyncStatus, { dot: string; className: string; key: string }> = {
  synced: { dot: 'var(--status-rdy)', className: 'sync-dot', key: 'app.synced' },
  syncing: { dot: 'var(--accent)', className: 'sync-dot syncing', key: 'app.syncing' },
  offline: { dot: '#FF5555', className: 'sync-dot', key: 'app.offline' },
  idle: { dot: 'var(--text-muted)', className: 'sync-dot', key: 'app.idle' },
};

/** The sync engine's state as a dot and a word; any state it does not know reads as idle. */
export function SyncBadge({ status, t }: { status: string; t: Translator }) {
  const look = Object.hasOwn(LOOKS, status) ? LOOKS[status as SyncStatus] : LOOKS.idle;
  return (
    <div className="sync-badge">
      <span className={look.className} style={{ background: look.dot }} />
      {t(look.key)}
    </div>
  );
}
