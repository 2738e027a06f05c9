import { AuthScreen, type AuthScreenVariant } from './AuthScreen';

const REGISTER: AuthScreenVariant = {
  subtitle: 'auth.register_title',
  passwordPlaceholder: 'auth.password_min',
  passwordMinLength: 6,
  submitIdle: 'auth.submit_register',
  submitBusy: 'auth.creating',
  footerQuestion: 'auth.have_account',
  footerLink: 'auth.sign_in',
  footerTo: '/login',
  emailFailure: 'auth.register_error',
  submitEmail: (session, email, password) => session.signUp(email, password),
};

export function RegisterScreen() {
  return <AuthScreen variant={REGISTER} />;
}
