import { AuthScreen, type AuthScreenVariant } from './AuthScreen';

const SIGN_IN: AuthScreenVariant = {
  subtitle: 'Sign in to your account',
  passwordPlaceholder: 'Password',
  submitIdle: 'Sign In',
  submitBusy: 'Signing in…',
  footerQuestion: 'No account?',
  footerLink: 'Create one',
  footerTo: '/register',
  emailFailure: 'Sign in failed',
  submitEmail: (session, email, password) => session.signIn(email, password),
};

export function SignInScreen() {
  return <AuthScreen variant={SIGN_IN} />;
}
