import type { ReactNode } from 'react';
import type { Translator } from '../../i18n';
import { DialogOverlay } from '../shared/DialogOverlay';

interface Props {
  t: Translator;
  deleting: boolean;
  onClose: () => void;
  onConfirm: () => void;
  /** Shown above the buttons: what the user may still do before everything goes (keep a copy). */
  children?: ReactNode;
}

/** Asks before the account and all its data are deleted. */
export function DeleteAccountDialog({ t, deleting, onClose, onConfirm, children }: Props) {
  return (
    <DialogOverlay title={t('settings.delete_account_title')} onClose={onClose}>
      <p style={{ color: 'var(--text-sec)', fontSize: 14, marginBottom: 24, lineHeight: 1.6 }}>
        {t('settings.delete_account_message')}
      </p>
      {children && <div className="delete-account-backup">{children}</div>}
      <div className="modal-actions">
        <button type="button" className="btn-ghost" onClick={onClose}>
          {t('app.cancel')}
        </button>
        <button type="button" className="btn-danger" disabled={deleting} onClick={onConfirm}>
          {deleting ? t('settings.deleting') : t('settings.delete_account_confirm')}
        </button>
      </div>
    </DialogOverlay>
  );
}
