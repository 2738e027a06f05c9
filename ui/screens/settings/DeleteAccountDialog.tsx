import { useEffect, useRef, useState, type ReactNode, type SubmitEvent } from 'react';
import type { DeletionStage } from '../../data/authSession';
import { GoogleSignInTimedOut } from '../../data/googleOAuth';
import type { MessageKey, Translator } from '../../i18n';
import { failureCode, failureText } from '../auth/failureText';
import { DialogOverlay } from '../shared/DialogOverlay';
import type { AccountDeletion } from './useAccountDeletion';

interface Props {
  t: Translator;
  deletion: AccountDeletion;
  /** The account's address, which the password belongs to. */
  email: string | null;
  onClose: () => void;
  /** Shown above the buttons while the data is still there: what the user may still do before it goes (keep a copy). */
  children?: ReactNode;
}

const WRONG_PASSWORD = new Set(['auth/wrong-password', 'auth/invalid-credential', 'auth/invalid-login-credentials']);

const FAILED: Record<DeletionStage, MessageKey> = {
  check: 'settings.delete_failed_check',
  purge: 'settings.delete_failed_purge',
  account: 'settings.delete_failed_account',
};

/** Why the password or the Google sign-in did not confirm who the person is. */
function proofFailureText(t: Translator, error: unknown): string {
  if (error instanceof GoogleSignInTimedOut) return t('app.google_timed_out');
  const code = failureCode(error);
  if (WRONG_PASSWORD.has(code)) return t('settings.wrong_password');
  if (code === 'auth/user-mismatch') return t('settings.other_google_account');
  return failureText(error, t, 'auth.error');
}

const hint = { color: 'var(--text-sec)', fontSize: 14, marginBottom: 16, lineHeight: 1.6 } as const;

/**
 * Asks before the account and all its data are deleted; asks for the
 * password or a Google sign-in when the service wants a recent sign-in; tells
 * a failure, how far the deletion came, and offers to try again.
 */
export function DeleteAccountDialog({ t, deletion, email, onClose, children }: Props) {
  const { step, dataGone } = deletion;
  const [password, setPassword] = useState('');
  const field = useRef<HTMLInputElement>(null);
  const primary = useRef<HTMLButtonElement>(null);

  // A new question takes the focus, and a refused password puts it back in its field.
  useEffect(() => {
    if ((step.kind === 'confirm' && !step.busy) || step.kind === 'failed') (field.current ?? primary.current)?.focus();
  }, [step]);

  const cancel = (
    <button type="button" className="btn-ghost" onClick={onClose}>
      {t('app.cancel')}
    </button>
  );
  const gone = dataGone && <p style={hint}>{t('settings.delete_data_gone')}</p>;

  let body: ReactNode;
  if (step.kind === 'confirm' && step.method === 'password') {
    const submit = (event: SubmitEvent<HTMLFormElement>) => {
      event.preventDefault();
      deletion.confirm({ method: 'password', password });
    };
    body = (
      <form className="modal-form" onSubmit={submit}>
        {gone}
        <p style={hint}>{t('settings.delete_confirm_password', { email: email ?? '' })}</p>
        <label>
          <div className="modal-label">{t('auth.password')}</div>
          <input
            ref={field}
            className="auth-input"
            type="password"
            autoComplete="current-password"
            value={password}
            readOnly={step.busy}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        {step.error !== null && (
          <p className="auth-error" role="alert">
            {proofFailureText(t, step.error)}
          </p>
        )}
        <div className="modal-actions">
          {cancel}
          <button type="submit" className="btn-danger" disabled={step.busy || password === ''}>
            {step.busy ? t('settings.deleting') : t('settings.delete_confirm_button')}
          </button>
        </div>
      </form>
    );
  } else if (step.kind === 'confirm') {
    body = (
      <>
        {gone}
        <p style={hint}>{t('settings.delete_confirm_google')}</p>
        {step.error !== null && (
          <p className="auth-error" role="alert">
            {proofFailureText(t, step.error)}
          </p>
        )}
        <div className="modal-actions">
          {cancel}
          <button
            ref={primary}
            type="button"
            className="btn-danger"
            disabled={step.busy}
            onClick={() => deletion.confirm({ method: 'google' })}
          >
            {step.busy ? t('settings.confirming') : t('settings.delete_google_button')}
          </button>
        </div>
      </>
    );
  } else if (step.kind === 'failed') {
    body = (
      <>
        <p className="backup-status backup-status-error" role="alert" style={{ marginBottom: 20 }}>
          {t(FAILED[step.stage], { reason: failureText(step.error, t, 'auth.error') })}
        </p>
        {!dataGone && children && <div className="delete-account-backup">{children}</div>}
        <div className="modal-actions">
          {cancel}
          <button ref={primary} type="button" className="btn-danger" onClick={deletion.start}>
            {t('settings.try_again')}
          </button>
        </div>
      </>
    );
  } else {
    const deleting = step.kind === 'deleting';
    body = (
      <>
        <p style={{ ...hint, marginBottom: 24 }}>{t('settings.delete_account_message')}</p>
        {children && <div className="delete-account-backup">{children}</div>}
        <div className="modal-actions">
          {cancel}
          <button type="button" className="btn-danger" disabled={deleting} onClick={deletion.start}>
            {deleting ? t('settings.deleting') : t('settings.delete_account_confirm')}
          </button>
        </div>
      </>
    );
  }

  return (
    <DialogOverlay title={t('settings.delete_account_title')} onClose={onClose}>
      {body}
    </DialogOverlay>
  );
}
