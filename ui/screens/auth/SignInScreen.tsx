import { AuthScreen, type AuthScreenVariant } from './AuthScreen';

const SIGN_IN: AuthScreenVariant = {
  subtitle: 'auth.sign_in_title',
  passwordPlaceholder: 'auth.password',
  submitIdle: 'auth.submit_sign_in',
  submitBusy: 'auth.signing_in',
  footerQuestion: 'auth.no_account',
  footerLink: 'auth.create_one',
  footerTo: '/register',
  emailFailure: 'auth.sign_in_error',
  submitEmail: (session, email, password) => session.signIn(email, password),
};

export function SignInScreen() {
  return <AuthScreen variant={SIGN_IN} />;
}
