import { describe, expect, it } from 'vitest';
import { makeTranslator } from '../../i18n';
import { failureCode, failureText } from './failureText';

/** A failure as the cloud SDK raises it: its code beside a message that repeats it. */
const sdkError = (code: string) => Object.assign(new Error(`Firebase: Error (${code}).`), { code });

describe('failureText', () => {
  const en = makeTranslator('en');

  it.each<[string, unknown, string]>([
    ['a wrong password', sdkError('auth/wrong-password'), 'Wrong email or password.'],
    ['an unknown user', sdkError('auth/user-not-found'), 'Wrong email or password.'],
    ['an invalid credential', sdkError('auth/invalid-credential'), 'Wrong email or password.'],
    ['invalid login credentials', sdkError('auth/invalid-login-credentials'), 'Wrong email or password.'],
    ['an address in use', sdkError('auth/email-already-in-use'), 'This email is already registered.'],
    ['a weak password', sdkError('auth/weak-password'), 'The password must be at least 6 characters long.'],
    ['a malformed address', sdkError('auth/invalid-email'), 'This email address is not valid.'],
    ['a missing password', sdkError('auth/missing-password'), 'Please enter your password.'],
    [
      'no network',
      sdkError('auth/network-request-failed'),
      'No connection to the server. Check your internet connection and try again.',
    ],
    ['too many attempts', sdkError('auth/too-many-requests'), 'Too many attempts. Please wait a moment and try again.'],
    ['a code only in the message', new Error('Firebase: Error (auth/wrong-password).'), 'Wrong email or password.'],
    ['a code only in a plain object', { code: 'auth/invalid-email' }, 'This email address is not valid.'],
    [
      'an unknown code, shown raw',
      sdkError('auth/operation-not-allowed'),
      'Firebase: Error (auth/operation-not-allowed).',
    ],
    [
      'a message without a code, shown raw',
      new Error('No authorization code received'),
      'No authorization code received',
    ],
    ['an error with an empty message', new Error(''), 'Sign-in failed. Please try again.'],
    ['a rejection without an error', undefined, 'Sign-in failed. Please try again.'],
    ['a bare string', 'refused', 'Sign-in failed. Please try again.'],
    ['a code that is not text', { code: 404, message: '' }, 'Sign-in failed. Please try again.'],
    ['a code named like an inherited member', { code: 'constructor' }, 'Sign-in failed. Please try again.'],
  ])('says what went wrong for %s', (_case, error, expected) => {
    expect(failureText(error, en, 'auth.sign_in_error')).toBe(expected);
  });

  it('speaks the chosen language for known codes and for the fallback', () => {
    const de = makeTranslator('de');
    expect(failureText(sdkError('auth/wrong-password'), de, 'auth.sign_in_error')).toBe(
      'Falsche E-Mail oder falsches Passwort.',
    );
    expect(failureText(undefined, de, 'auth.register_error')).toBe(
      'Registrierung fehlgeschlagen. Bitte versuche es erneut.',
    );
  });

  it('prefers the code field to a code written in the message', () => {
    const error = Object.assign(new Error('Firebase: Error (auth/wrong-password).'), {
      code: 'auth/too-many-requests',
    });
    expect(failureCode(error)).toBe('auth/too-many-requests');
  });
});
