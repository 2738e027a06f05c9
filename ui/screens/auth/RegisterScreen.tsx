import { AuthScreen, type AuthScreenVariant } from './AuthScreen';

const REGISTER: AuthScreenVariant = {
  subtitle: 'Create your account',
  passwordPlaceholder: 'Password (min 6 chars)',
  passwordMinLength: 6,
  submitIdle: 'Create Account',
  submitBusy: 'Creating…',
  footerQuestion: 'Already have an account?',
  footerLink: 'Sign in',
  footerTo: '/login',
  emailFailure: 'Registration failed',
  submitEmail: (session, email, password) => session.signUp(email, password),
};

export function RegisterScreen() {
  return <AuthScreen variant={REGISTER} />;
}
