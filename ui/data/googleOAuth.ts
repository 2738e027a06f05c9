// Google's authorisation-code flow with PKCE for installed applications: the
// pieces that do not touch the shell or the session.

export interface GoogleOAuthConfig {
  clientId: string;
  /** Configuration only: never written in code and never logged. */
  clientSecret: string;
  /** Scheme and host of the authorisation endpoint, e.g. "https://accounts.google.com". */
  authOrigin: string;
  /** Scheme and host of the token endpoint, e.g. "https://oauth2.googleapis.com". */
  tokenOrigin: string;
}

export const STATE_MISMATCH = 'Sign-in response did not match this request';
export const NO_CODE = 'No authorization code received';
export const NO_ID_TOKEN = 'No id_token in Google response';
export const TOKEN_EXCHANGE_FAILED = 'Token exchange failed: ';

/** How long a sign-in waits for the browser's redirect; the shell's listener lives as long. */
export const GOOGLE_WAIT_MS = 5 * 60_000;

/** The browser did not come back in time; the person is told in their own language. */
export class GoogleSignInTimedOut extends Error {
  constructor() {
    super(`No answer from Google within ${GOOGLE_WAIT_MS / 60_000} minutes`);
    this.name = 'GoogleSignInTimedOut';
  }
}

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomToken(): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(32)));
}

/** 32 random bytes in base64url: 43 characters. */
export function makeCodeVerifier(): string {
  return randomToken();
}

/** A fresh random value for the request's `state`, checked on the redirect. */
export function makeState(): string {
  return randomToken();
}

export async function codeChallengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export function redirectUriFor(port: number | string): string {
  return `http://127.0.0.1:${port}`;
}

export function authorizationUrl(
  config: GoogleOAuthConfig,
  redirectUri: string,
  challenge: string,
  state: string,
): string {
  const query = new URLSearchParams([
    ['client_id', config.clientId],
    ['redirect_uri', redirectUri],
    ['response_type', 'code'],
    ['scope', 'openid email profile'],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
    ['state', state],
  ]);
  return `${config.authOrigin}/o/oauth2/v2/auth?${query.toString()}`;
}

/**
 * The code of the browser's redirect. The `state` is checked once a code is
 * there, because any local process can reach the loopback port first.
 */
export function codeFromRedirect(payload: string, expectedState: string): string {
  const query = new URL(payload).searchParams;
  const error = query.get('error');
  if (error) throw new Error(error);
  const code = query.get('code');
  if (!code) throw new Error(NO_CODE);
  if (query.get('state') !== expectedState) throw new Error(STATE_MISMATCH);
  return code;
}

export async function exchangeCodeForIdToken(
  fetchImpl: typeof fetch,
  config: GoogleOAuthConfig,
  code: string,
  redirectUri: string,
  verifier: string,
): Promise<string> {
  const body = new URLSearchParams([
    ['code', code],
    ['client_id', config.clientId],
    ['client_secret', config.clientSecret],
    ['redirect_uri', redirectUri],
    ['grant_type', 'authorization_code'],
    ['code_verifier', verifier],
  ]);
  const response = await fetchImpl(`${config.tokenOrigin}/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: body.toString(),
  });
  if (!response.ok) throw new Error(TOKEN_EXCHANGE_FAILED + (await response.text()));
  const json: unknown = await response.json();
  const idToken = typeof json === 'object' && json !== null ? (json as { id_token?: unknown }).id_token : undefined;
  if (typeof idToken !== 'string' || idToken === '') throw new Error(NO_ID_TOKEN);
  return idToken;
}
