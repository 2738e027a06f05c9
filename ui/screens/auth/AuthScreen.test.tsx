// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GoogleSignInTimedOut } from '../../data/googleOAuth';
import { StoresProvider } from '../../stores/hooks';
import { type Stores } from '../../stores/createStores';
import { deferred } from '../../stores/testing/session';
import { memoryStores } from '../../stores/testing/memoryStores';
import { RegisterScreen } from './RegisterScreen';
import { SignInScreen } from './SignInScreen';

const SCREENS = [
  {
    path: '/login',
    operation: 'signIn',
    subtitle: 'Sign in to your account',
    passwordPlaceholder: 'Password',
    submit: 'Sign In',
    submitBusy: 'Signing in…',
    emailFailure: 'Sign-in failed. Please try again.',
    question: 'No account?',
    link: 'Create one',
    otherSubtitle: 'Create your account',
    german: {
      subtitle: 'Melde dich bei deinem Konto an',
      password: 'Passwort',
      submit: 'Anmelden',
      question: 'Noch kein Konto?',
      link: 'Jetzt erstellen',
    },
  },
  {
    path: '/register',
    operation: 'signUp',
    subtitle: 'Create your account',
    passwordPlaceholder: 'Password (min 6 chars)',
    submit: 'Create Account',
    submitBusy: 'Creating…',
    emailFailure: 'Registration failed. Please try again.',
    question: 'Already have an account?',
    link: 'Sign in',
    otherSubtitle: 'Sign in to your account',
    german: {
      subtitle: 'Erstelle dein Konto',
      password: 'Passwort (mind. 6 Zeichen)',
      submit: 'Konto erstellen',
      question: 'Schon ein Konto?',
      link: 'Anmelden',
    },
  },
] as const;

let stores: Stores;

beforeEach(() => {
  stores = memoryStores().stores;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <StoresProvider stores={stores}>
        <Routes>
          <Route path="/" element={<p>home screen</p>} />
          <Route path="/login" element={<SignInScreen />} />
          <Route path="/register" element={<RegisterScreen />} />
        </Routes>
      </StoresProvider>
    </MemoryRouter>,
  );
}

const emailField = () => screen.getByPlaceholderText<HTMLInputElement>('Email');
// By class: on the sign-in screen both buttons read "Signing in…" while busy.
const googleButton = () => document.querySelector<HTMLButtonElement>('button.auth-btn-google')!;
const submitButton = () => document.querySelector<HTMLButtonElement>('form.auth-form button.auth-btn[type=submit]')!;

function type(field: HTMLInputElement, value: string) {
  fireEvent.change(field, { target: { value } });
}

describe.each(SCREENS)('the screen at $path', (variant) => {
  const passwordField = () => screen.getByPlaceholderText<HTMLInputElement>(variant.passwordPlaceholder);
  const mockEmail = () => vi.spyOn(stores.session, variant.operation);

  it('shows its texts in English and focuses the e-mail field', () => {
    show(variant.path);
    expect(screen.getByRole('heading').textContent).toBe('Corvane');
    expect(screen.getByText(variant.subtitle)).toBeTruthy();
    expect(googleButton().textContent).toBe('Continue with Google');
    expect(screen.getByText('or')).toBeTruthy();
    expect(submitButton().textContent).toBe(variant.submit);
    expect(screen.getByText(variant.question, { exact: false }).textContent).toBe(
      `${variant.question} ${variant.link}`,
    );
    expect(document.activeElement).toBe(emailField());
  });

  it('shows its texts and names its fields in the interface language', () => {
    stores.settings.save({ lang: 'de' });
    show(variant.path);
    const { german } = variant;
    expect(screen.getByText(german.subtitle)).toBeTruthy();
    expect(googleButton().textContent).toBe('Weiter mit Google');
    expect(screen.getByText('oder')).toBeTruthy();
    expect(submitButton().textContent).toBe(german.submit);
    expect(screen.getByRole('textbox', { name: 'E-Mail' })).toBe(screen.getByPlaceholderText('E-Mail'));
    expect(screen.getByLabelText(german.password)).toBe(screen.getByPlaceholderText(german.password));
    expect(screen.getByText(german.question, { exact: false }).textContent).toBe(`${german.question} ${german.link}`);
  });

  it('sends the fields as typed and goes home when the operation succeeds', async () => {
    const call = deferred();
    const operation = mockEmail().mockReturnValue(call.promise);
    show(variant.path);
    type(emailField(), 'ada@example.com');
    type(passwordField(), '  pass word ');
    fireEvent.click(submitButton());
    expect(operation).toHaveBeenCalledWith('ada@example.com', '  pass word ');
    await act(async () => call.resolve());
    expect(screen.getByText('home screen')).toBeTruthy();
  });

  it('lets empty fields through to the operation and says what went wrong, keeping the fields', async () => {
    const operation = mockEmail().mockRejectedValue(new Error('Firebase: Error (auth/invalid-email).'));
    show(variant.path);
    fireEvent.click(submitButton());
    expect(operation).toHaveBeenCalledWith('', '');
    expect((await screen.findByRole('alert')).textContent).toBe('This email address is not valid.');
    expect(screen.getByRole('alert').className).toBe('auth-error');
    expect(submitButton().disabled).toBe(false);

    type(emailField(), 'ada@example.com');
    operation.mockRejectedValue(new Error('Firebase: Error (auth/wrong-password).'));
    fireEvent.click(submitButton());
    expect(await screen.findByText('Wrong email or password.')).toBeTruthy();
    expect(screen.queryByText('This email address is not valid.')).toBeNull();
    expect(emailField().value).toBe('ada@example.com');
  });

  it('shows the text of a failure whose code it does not know as the cloud wrote it', async () => {
    mockEmail().mockRejectedValue(new Error('Firebase: Error (auth/operation-not-allowed).'));
    show(variant.path);
    fireEvent.click(submitButton());
    expect(await screen.findByText('Firebase: Error (auth/operation-not-allowed).')).toBeTruthy();
  });

  it('refuses an address that is not shaped like one before anything is sent', () => {
    const operation = mockEmail();
    show(variant.path);
    type(emailField(), 'not an address');
    fireEvent.click(submitButton());
    expect(operation).not.toHaveBeenCalled();
  });

  it.each([
    ['an error with an empty message', new Error('')],
    ['a rejection without an error', undefined],
    ['a bare string', 'refused'],
  ])('shows the fixed texts for %s', async (_case, rejection) => {
    mockEmail().mockRejectedValue(rejection);
    vi.spyOn(stores.session, 'signInWithGoogle').mockRejectedValue(rejection);
    show(variant.path);
    fireEvent.click(submitButton());
    expect(await screen.findByText(variant.emailFailure)).toBeTruthy();
    fireEvent.click(googleButton());
    expect(await screen.findByText('Google sign-in failed. Please try again.')).toBeTruthy();
    expect(screen.queryByText(variant.emailFailure)).toBeNull();
  });

  it('says in the current language that Google did not answer in time, and can be tried again', async () => {
    stores.settings.save({ lang: 'de' });
    vi.spyOn(stores.session, 'signInWithGoogle').mockRejectedValue(new GoogleSignInTimedOut());
    show(variant.path);
    fireEvent.click(googleButton());
    expect(
      await screen.findByText('Google hat nicht innerhalb von 5 Minuten geantwortet. Bitte versuche es erneut.'),
    ).toBeTruthy();
    expect(googleButton().disabled).toBe(false);
  });

  it('keeps the two busy states apart', async () => {
    const google = deferred();
    const email = deferred();
    vi.spyOn(stores.session, 'signInWithGoogle').mockReturnValue(google.promise);
    mockEmail().mockReturnValue(email.promise);
    show(variant.path);

    fireEvent.click(submitButton());
    expect([submitButton().textContent, submitButton().disabled]).toEqual([variant.submitBusy, true]);
    expect([googleButton().textContent, googleButton().disabled]).toEqual(['Continue with Google', false]);

    fireEvent.click(googleButton());
    expect([googleButton().textContent, googleButton().disabled]).toEqual(['Signing in…', true]);
    expect([submitButton().textContent, submitButton().disabled]).toEqual([variant.submitBusy, true]);

    await act(async () => email.reject(new Error('Firebase: Error (auth/network-request-failed).')));
    expect([submitButton().textContent, submitButton().disabled]).toEqual([variant.submit, false]);
    expect([googleButton().textContent, googleButton().disabled]).toEqual(['Signing in…', true]);
    expect(screen.getByText('No connection to the server. Check your internet connection and try again.')).toBeTruthy();

    await act(async () => google.reject(new Error('The sign-in was cancelled')));
    expect([googleButton().textContent, googleButton().disabled]).toEqual(['Continue with Google', false]);
    expect(screen.getByText('The sign-in was cancelled')).toBeTruthy();
  });

  it('clears an e-mail error as soon as the Google button is clicked', async () => {
    mockEmail().mockRejectedValue(new Error('Firebase: Error (auth/invalid-credential).'));
    vi.spyOn(stores.session, 'signInWithGoogle').mockReturnValue(new Promise(() => {}));
    show(variant.path);
    fireEvent.click(submitButton());
    await screen.findByText('Wrong email or password.');
    fireEvent.click(googleButton());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('goes home after a Google sign-in', async () => {
    vi.spyOn(stores.session, 'signInWithGoogle').mockResolvedValue();
    show(variant.path);
    fireEvent.click(googleButton());
    expect(await screen.findByText('home screen')).toBeTruthy();
  });

  it('moves to the other screen by its footer link, whose fields start empty', () => {
    show(variant.path);
    type(emailField(), 'ada@example.com');
    fireEvent.click(screen.getByRole('link', { name: variant.link }));
    expect(screen.getByText(variant.otherSubtitle)).toBeTruthy();
    fireEvent.click(screen.getByRole('link'));
    expect(screen.getByText(variant.subtitle)).toBeTruthy();
    expect(emailField().value).toBe('');
  });
});
