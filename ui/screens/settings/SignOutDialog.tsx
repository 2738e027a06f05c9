import { useEffect, useRef, useState } from 'react';
import type { Translator } from '../../i18n';
import { useOutbox, useSession, useStores, useSync, useTranslator } from '../../stores/hooks';
import { DialogOverlay } from '../shared/DialogOverlay';
import { BackupExportButtons, BackupStatusLine } from './BackupSection';
import { useBackup } from './useBackup';

const column = { display: 'flex', flexDirection: 'column', gap: 10, marginBottom: 20 } as const;
/** Long labels in some languages: a button that does not fit moves to the next line whole. */
const actions = { flexWrap: 'wrap' } as const;
const whole = { whiteSpace: 'nowrap' } as const;

function signOutNow(signOut: () => Promise<void>): void {
  signOut().catch((error: unknown) => console.error('[Auth] signOut:', error));
}

/**
 * What to do with changes the cloud has not yet acknowledged before signing
 * out: wait for them (and sign out by itself once they are sent), keep a copy
 * in a file first, or sign out anyway and leave them on this device, where
 * they wait for this account's next sign-in.
 */
export function SignOutDialog({ t, onClose }: { t: Translator; onClose: () => void }) {
  const { session } = useSession();
  const { unsent } = useOutbox();
  const { status } = useSync();
  const backup = useBackup();
  /** How many were unsent when the wait began, the scale of its progress; null while not waiting. */
  const [waitingFrom, setWaitingFrom] = useState<number | null>(null);
  const primary = useRef<HTMLButtonElement>(null);

  const signOut = () => {
    onClose();
    signOutNow(() => session.signOut());
  };
  const latestSignOut = useRef(signOut);
  useEffect(() => {
    latestSignOut.current = signOut;
  });

  useEffect(() => {
    if (waitingFrom !== null && unsent === 0) latestSignOut.current();
  }, [waitingFrom, unsent]);

  // The wait is the choice that loses nothing, so it has the focus; the stop takes it over while waiting.
  useEffect(() => {
    primary.current?.focus();
  }, [waitingFrom]);

  const offline = status === 'offline' && <p className="settings-hint">{t('settings.sign_out_offline')}</p>;

  if (waitingFrom !== null) {
    const total = Math.max(waitingFrom, unsent);
    return (
      <DialogOverlay title={t('settings.sign_out_confirm')} onClose={onClose} wide>
        <div style={column}>
          <p className="settings-hint">{t('settings.sign_out_waiting')}</p>
          <div
            role="progressbar"
            aria-label={t('settings.sign_out_progress')}
            aria-valuemin={0}
            aria-valuemax={total}
            aria-valuenow={total - unsent}
            style={{ height: 6, borderRadius: 3, background: 'var(--border)', overflow: 'hidden' }}
          >
            <div
              style={{
                width: `${(100 * (total - unsent)) / total}%`,
                height: '100%',
                background: 'var(--accent)',
                transition: 'width 0.3s ease',
              }}
            />
          </div>
          <p className="backup-status" role="status">
            {t('app.unsent_changes', { count: unsent })}
          </p>
          {offline}
        </div>
        <div className="modal-actions" style={actions}>
          <button ref={primary} type="button" className="btn-ghost" onClick={() => setWaitingFrom(null)}>
            {t('settings.sign_out_stop_waiting')}
          </button>
        </div>
      </DialogOverlay>
    );
  }

  const pending = unsent > 0;
  return (
    <DialogOverlay title={t('settings.sign_out_confirm')} onClose={onClose} wide>
      <div style={column}>
        <p role="status" style={{ fontSize: 14, fontWeight: 600, color: 'var(--text-pri)' }}>
          {pending ? t('app.unsent_changes', { count: unsent }) : t('app.all_changes_sent')}
        </p>
        {pending && <p className="settings-hint">{t('settings.sign_out_unsent_stay')}</p>}
        {pending && offline}
        {pending && (
          <div>
            <p className="settings-hint">{t('settings.sign_out_keep_copy')}</p>
            <BackupExportButtons t={t} backup={backup} />
            <BackupStatusLine backup={backup} />
          </div>
        )}
      </div>
      <div className="modal-actions" style={actions}>
        <button type="button" className="btn-ghost" onClick={onClose}>
          {t('app.cancel')}
        </button>
        {pending ? (
          <>
            <button type="button" className="btn-ghost" style={whole} onClick={signOut}>
              {t('settings.sign_out_anyway')}
            </button>
            <button
              ref={primary}
              type="button"
              className="btn-accent"
              style={whole}
              onClick={() => setWaitingFrom(unsent)}
            >
              {t('settings.sign_out_wait')}
            </button>
          </>
        ) : (
          <button ref={primary} type="button" className="btn-accent" onClick={signOut}>
            {t('app.sign_out')}
          </button>
        )}
      </div>
    </DialogOverlay>
  );
}

/**
 * The sign-out button of the home screen and the settings: it signs out at
 * once when every change is in the cloud, else it asks first.
 */
export function SignOutButton({ label }: { label: string }) {
  // The stores themselves, not their snapshots: the count is read at the click, and the button does not redraw with it.
  const { session, outbox } = useStores();
  const t = useTranslator();
  const [asking, setAsking] = useState(false);

  const click = () => {
    if (outbox.getSnapshot().unsent > 0) setAsking(true);
    else signOutNow(() => session.signOut());
  };

  return (
    <>
      <button type="button" className="btn-ghost" onClick={click}>
        {label}
      </button>
      {asking && <SignOutDialog t={t} onClose={() => setAsking(false)} />}
    </>
  );
}
