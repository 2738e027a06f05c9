import { useState, type SubmitEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import type { AuthSession } from '../../data/authSession';
import { GoogleSignInTimedOut } from '../../data/googleOAuth';
import type { MessageKey } from '../../i18n';
import { useSession, useTranslator } from '../../stores/hooks';
import { failureText } from './failureText';
import { GoogleMark } from './GoogleMark';

/** The texts (catalogue keys) and the e-mail operation of one of the two screens. */
export interface AuthScreenVariant {
  subtitle: MessageKey;
  passwordPlaceholder: MessageKey;
  /** Set where the form itself refuses a short password. */
  passwordMinLength?: number;
  submitIdle: MessageKey;
  submitBusy: MessageKey;
  footerQuestion: MessageKey;
  footerLink: MessageKey;
  footerTo: string;
  /** Shown when the e-mail operation fails without a code or message of its own. */
  emailFailure: MessageKey;
  submitEmail(session: AuthSession, email: string, password: string): Promise<void>;
}

/** The sign-in card shared by the sign-in and registration screens. */
export function AuthScreen({ variant }: { variant: AuthScreenVariant }) {
  const { session } = useSession();
  const t = useTranslator();
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [formBusy, setFormBusy] = useState(false);
  const [googleBusy, setGoogleBusy] = useState(false);

  async function submit(event: SubmitEvent<HTMLFormElement>) {
    event.preventDefault();
    setError('');
    setFormBusy(true);
    try {
      // The fields go as typed: a password may well begin or end with a space.
      await variant.submitEmail(session, email, password);
      void navigate('/');
    } catch (failure) {
      setError(failureText(failure, t, variant.emailFailure));
    } finally {
      setFormBusy(false);
    }
  }

  async function continueWithGoogle() {
    setError('');
    setGoogleBusy(true);
    try {
      await session.signInWithGoogle();
      void navigate('/');
    } catch (failure) {
      setError(
        failure instanceof GoogleSignInTimedOut
          ? t('app.google_timed_out')
          : failureText(failure, t, 'auth.google_error'),
      );
    } finally {
      setGoogleBusy(false);
    }
  }

  return (
    <main className="auth-page">
      <div className="auth-card">
        <div className="auth-logo" aria-hidden="true">
          🧠
        </div>
        <h1 className="auth-title">Corvane</h1>
        <p className="auth-subtitle">{t(variant.subtitle)}</p>
        <button
          type="button"
          className="auth-btn-google"
          disabled={googleBusy}
          onClick={() => void continueWithGoogle()}
        >
          <GoogleMark />
          {googleBusy ? t('auth.signing_in') : t('auth.sign_in_google')}
        </button>
        <div className="auth-divider">
          <span>{t('auth.or')}</span>
        </div>
        <form className="auth-form" onSubmit={(event) => void submit(event)}>
          <input
            type="email"
            className="auth-input"
            placeholder={t('auth.email')}
            aria-label={t('auth.email')}
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            autoFocus
          />
          <input
            type="password"
            className="auth-input"
            placeholder={t(variant.passwordPlaceholder)}
            aria-label={t(variant.passwordPlaceholder)}
            minLength={variant.passwordMinLength}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          {error !== '' && (
            <p className="auth-error" role="alert">
              {error}
            </p>
          )}
          <button type="submit" className="auth-btn" disabled={formBusy}>
            {formBusy ? t(variant.submitBusy) : t(variant.submitIdle)}
          </button>
        </form>
        <p className="auth-footer">
          {t(variant.footerQuestion)}{' '}
          <Link className="auth-link" to={variant.footerTo}>
            {t(variant.footerLink)}
          </Link>
        </p>
      </div>
    </main>
  );
}
