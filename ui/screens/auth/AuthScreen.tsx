import { useState, type SubmitEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import type { AuthSession } from '../../data/authSession';
import { GoogleSignInTimedOut } from '../../data/googleOAuth';
import { useSession, useTranslator } from '../../stores/hooks';
import { GoogleMark } from './GoogleMark';

/** The fixed English texts and the e-mail operation of one of the two screens. */
export interface AuthScreenVariant {
  subtitle: string;
  passwordPlaceholder: string;
  /** Set where the form itself refuses a short password. */
  passwordMinLength?: number;
  submitIdle: string;
  submitBusy: string;
  footerQuestion: string;
  footerLink: string;
  footerTo: string;
  /** Shown when the e-mail operation fails without a message of its own. */
  emailFailure: string;
  submitEmail(session: AuthSession, email: string, password: string): Promise<void>;
}

const GOOGLE_FAILURE = 'Google sign in failed';

/** The failure's own message, or the screen's fixed text when it carries none. */
function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const { message } = error;
    if (typeof message === 'string' && message !== '') return message;
  }
  return fallback;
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
      setError(failureText(failure, variant.emailFailure));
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
      setError(failure instanceof GoogleSignInTimedOut ? t('app.google_timed_out') : failureText(failure, GOOGLE_FAILURE));
    } finally {
      setGoogleBusy(false);
    }
  }

  return (
    <main className="auth-page">
      <div className="auth-card">
        <div className="auth-logo">🧠</div>
        <h1 className="auth-title">Corvane</h1>
        <p className="auth-subtitle">{variant.subtitle}</p>
        <button type="button" className="auth-btn-google" disabled={googleBusy} onClick={() => void continueWithGoogle()}>
          <GoogleMark />
          {googleBusy ? 'Signing in…' : 'Continue with Google'}
        </button>
        <div className="auth-divider">
          <span>or</span>
        </div>
        <form className="auth-form" onSubmit={(event) => void submit(event)}>
          <input
            type="email"
            className="auth-input"
            placeholder="Email"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            autoFocus
          />
          <input
            type="password"
            className="auth-input"
            placeholder={variant.passwordPlaceholder}
            minLength={variant.passwordMinLength}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          {error !== '' && <p className="auth-error">{error}</p>}
          <button type="submit" className="auth-btn" disabled={formBusy}>
            {formBusy ? variant.submitBusy : variant.submitIdle}
          </button>
        </form>
        <p className="auth-footer">
          {variant.footerQuestion}{' '}
          <Link className="auth-link" to={variant.footerTo}>
            {variant.footerLink}
          </Link>
        </p>
      </div>
    </main>
  );
}
