import { useState } from 'react';
import type { SyncStatus } from '../../data/syncEngine';
import type { MessageKey, Translator } from '../../i18n';
import { useFocusRescue } from '../shared/focusRescue';
import { RefusedWritesDialog } from './RefusedWritesDialog';

const LOOKS: Record<SyncStatus, { dot: string; className: string; key: MessageKey }> = {
  synced: { dot: 'var(--status-rdy)', className: 'sync-dot', key: 'app.synced' },
  syncing: { dot: 'var(--accent)', className: 'sync-dot syncing', key: 'app.syncing' },
  offline: { dot: '#FF5555', className: 'sync-dot', key: 'app.offline' },
  idle: { dot: 'var(--text-muted)', className: 'sync-dot', key: 'app.idle' },
};

interface Props {
  status: string;
  /** Changes the cloud has not acknowledged that can still be sent. */
  unsent: number;
  /** Targets whose writes the cloud refused: they wait for the user, not for the cloud. */
  refused: number;
  t: Translator;
}

/**
 * The sync engine's state as a dot and a word, any state it does not know
 * read as idle; its tooltip tells how many changes the cloud has not yet.
 * Beside it, while the cloud has refused changes, a button opens the list
 * that settles them.
 */
export function SyncBadge({ status, unsent, refused, t }: Props) {
  const [listOpen, setListOpen] = useState(false);
  const rescueFocus = useFocusRescue();
  const look = Object.hasOwn(LOOKS, status) ? LOOKS[status as SyncStatus] : LOOKS.idle;
  const tooltip =
    unsent > 0
      ? t('app.unsent_changes', { count: unsent })
      : status === 'synced' && refused === 0
        ? t('app.all_changes_sent')
        : undefined;
  const closeList = () => {
    setListOpen(false);
    // Once every refusal is settled the button that opened the list is gone: the screen's heading takes the focus.
    rescueFocus(() => document.querySelector<HTMLElement>('h1'));
  };
  return (
    <>
      <div className="sync-badge" title={tooltip}>
        <span className={look.className} style={{ background: look.dot }} />
        {t(look.key)}
      </div>
      {refused > 0 && (
        <button type="button" className="sync-refused" aria-haspopup="dialog" onClick={() => setListOpen(true)}>
          {`\u26a0 ${t('refused.count', { count: refused })}`}
        </button>
      )}
      {listOpen && <RefusedWritesDialog t={t} onClose={closeList} />}
    </>
  );
}
