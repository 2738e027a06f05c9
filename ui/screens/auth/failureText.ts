import type { MessageKey, Translator } from '../../i18n';

/** The cloud's sign-in failures that a person can act on, by error code, and what to tell them. */
const FAILURE_MESSAGES: Readonly<Record<string, MessageKey>> = {
  'auth/invalid-credential': 'auth.invalid_credentials',
  'auth/invalid-login-credentials': 'auth.invalid_credentials',
  'auth/wrong-password': 'auth.invalid_credentials',
  'auth/user-not-found': 'auth.invalid_credentials',
  'auth/email-already-in-use': 'auth.email_in_use',
  'auth/weak-password': 'auth.weak_password',
  'auth/invalid-email': 'auth.invalid_email',
  'auth/missing-password': 'auth.missing_password',
  'auth/network-request-failed': 'auth.network_error',
  'auth/too-many-requests': 'auth.too_many_attempts',
};

/** The SDK writes its code into the message too, as "Firebase: Error (auth/...)."; some failures carry only that. */
const CODE_IN_MESSAGE = /\((auth\/[a-z-]+)\)/;

function field(error: unknown, name: 'code' | 'message'): string {
  if (typeof error !== 'object' || error === null || !(name in error)) return '';
  const value: unknown = (error as Record<typeof name, unknown>)[name];
  return typeof value === 'string' ? value : '';
}

/** The failure's error code, from its `code` or else from its message; empty when it has none. */
export function failureCode(error: unknown): string {
  return field(error, 'code') || (CODE_IN_MESSAGE.exec(field(error, 'message'))?.[1] ?? '');
}

/**
 * What the sign-in screens say about a failure: the catalogue's text for a
 * known code, else the failure's own message (an unknown code is all the user
 * and support have to go on), else the screen's `fallback` text.
 */
export function failureText(error: unknown, t: Translator, fallback: MessageKey): string {
  const code = failureCode(error);
  const known = Object.hasOwn(FAILURE_MESSAGES, code) ? FAILURE_MESSAGES[code] : undefined;
  if (known) return t(known);
  return field(error, 'message') || t(fallback);
}
