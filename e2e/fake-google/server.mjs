// A stand-in for Google's OAuth 2.0 endpoints for installed applications, on
// loopback. The authorisation endpoint redirects at once with a code; the token
// endpoint checks the PKCE verifier against the challenge and answers with an
// unsigned ID token, which the Auth emulator accepts as a Google credential.
//
// Run: node e2e/fake-google/server.mjs [--port N]
// Env: FAKE_GOOGLE_PORT (default 9150; 0 picks a free port), FAKE_GOOGLE_CLIENT_ID
// (default: the interface's local client id), FAKE_GOOGLE_CLIENT_SECRET (checked
// when set).
//
// Tests steer the next exchange through POST /__control/next with a JSON body:
//   { "redirect": { "error": "access_denied" } }   redirect with error=... (no code)
//   { "redirect": { "omitCode": true } }            redirect without code
//   { "redirect": { "state": "other" } }            redirect with another state
//   { "token": { "status": 500, "body": "text" } }  token endpoint fails with that answer
//   { "user": { "sub": "...", "email": "...", "name": "..." } }  the account signed in
// Each steer applies once. POST /__control/reset clears them.
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';

export const DEFAULT_CLIENT_ID = 'corvane-local.apps.googleusercontent.com';
export const DEFAULT_USER = { sub: '100000000000000000001', email: 'google.user@example.com', name: 'Google User' };

const base64Url = (buffer) => buffer.toString('base64url');

/** An ID token with `alg: none`: header and claims, an empty signature. */
export function unsignedIdToken(claims) {
  const part = (value) => base64Url(Buffer.from(JSON.stringify(value)));
  return `${part({ alg: 'none', typ: 'JWT' })}.${part(claims)}.`;
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    request.on('error', reject);
  });
}

// The token endpoint is called from the interface's page, like Google's own, which allows any origin.
function send(response, status, body, type = 'application/json') {
  response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' });
  response.end(typeof body === 'string' ? body : JSON.stringify(body));
}

const oauthError = (response, error, description) => send(response, 400, { error, error_description: description });

/**
 * Starts the server; resolves to { origin, port, close() }. `log` receives one
 * line per request (never a secret).
 */
export async function startFakeGoogle({
  port = 9150,
  clientId = DEFAULT_CLIENT_ID,
  clientSecret = '',
  log = () => {},
} = {}) {
  const codes = new Map();
  let next = {};

  const authorize = (url, response) => {
    const q = url.searchParams;
    const redirectUri = q.get('redirect_uri') ?? '';
    if (q.get('client_id') !== clientId) return oauthError(response, 'invalid_client', 'Unknown client_id');
    if (!/^http:\/\/127\.0\.0\.1:\d+\/?$/.test(redirectUri))
      return oauthError(response, 'invalid_request', 'redirect_uri must be a loopback address');
    if (q.get('response_type') !== 'code')
      return oauthError(response, 'unsupported_response_type', 'response_type must be code');
    if (q.get('code_challenge_method') !== 'S256' || !q.get('code_challenge'))
      return oauthError(response, 'invalid_request', 'A S256 code_challenge is required');

    const steer = next.redirect ?? {};
    const user = { ...DEFAULT_USER, ...next.user };
    next = { token: next.token };
    const target = new URL(redirectUri);
    if (steer.error) target.searchParams.set('error', steer.error);
    else if (!steer.omitCode) {
      const code = base64Url(randomBytes(24));
      codes.set(code, { challenge: q.get('code_challenge'), redirectUri, user });
      target.searchParams.set('code', code);
    }
    const state = steer.state ?? q.get('state');
    if (state !== null) target.searchParams.set('state', state);
    response.writeHead(302, { Location: target.toString(), 'Cache-Control': 'no-store' });
    response.end();
  };

  const token = async (request, response) => {
    const form = new URLSearchParams(await readBody(request));
    const steer = next.token;
    next = { ...next, token: undefined };
    if (steer) return send(response, steer.status ?? 500, steer.body ?? '', 'text/plain');
    if (request.headers['content-type'] !== 'application/x-www-form-urlencoded')
      return oauthError(response, 'invalid_request', 'Form encoding required');
    if (form.get('grant_type') !== 'authorization_code')
      return oauthError(response, 'unsupported_grant_type', 'grant_type must be authorization_code');
    if (form.get('client_id') !== clientId) return oauthError(response, 'invalid_client', 'Unknown client_id');
    if (clientSecret && form.get('client_secret') !== clientSecret)
      return oauthError(response, 'invalid_client', 'Wrong client_secret');
    const code = form.get('code') ?? '';
    const grant = codes.get(code);
    codes.delete(code);
    if (!grant) return oauthError(response, 'invalid_grant', 'Unknown or used code');
    if (form.get('redirect_uri') !== grant.redirectUri)
      return oauthError(response, 'invalid_grant', 'redirect_uri differs from the authorization request');
    const verifier = form.get('code_verifier') ?? '';
    if (base64Url(createHash('sha256').update(verifier).digest()) !== grant.challenge)
      return oauthError(response, 'invalid_grant', 'code_verifier does not match the code_challenge');
    const now = Math.floor(Date.now() / 1000);
    const idToken = unsignedIdToken({
      iss: 'https://accounts.google.com',
      aud: clientId,
      iat: now,
      exp: now + 3600,
      sub: grant.user.sub,
      email: grant.user.email,
      email_verified: true,
      name: grant.user.name,
    });
    send(response, 200, {
      access_token: base64Url(randomBytes(24)),
      expires_in: 3599,
      token_type: 'Bearer',
      scope: 'openid email profile',
      id_token: idToken,
    });
  };

  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    log(`${request.method} ${url.pathname}`);
    const route = `${request.method} ${url.pathname}`;
    const handle = async () => {
      if (route === 'GET /o/oauth2/v2/auth') return authorize(url, response);
      if (route === 'POST /token') return token(request, response);
      if (route === 'OPTIONS /token') {
        response.writeHead(204, {
          'Access-Control-Allow-Origin': '*',
          'Access-Control-Allow-Methods': 'POST',
          'Access-Control-Allow-Headers': 'Content-Type',
        });
        return response.end();
      }
      if (route === 'POST /__control/next') {
        next = { ...next, ...JSON.parse((await readBody(request)) || '{}') };
        return send(response, 204, '');
      }
      if (route === 'POST /__control/reset') {
        next = {};
        return send(response, 204, '');
      }
      if (route === 'GET /') return send(response, 200, 'fake Google OAuth server', 'text/plain');
      send(response, 404, { error: 'not_found' });
    };
    handle().catch((error) => send(response, 400, { error: 'invalid_request', error_description: String(error) }));
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const actual = server.address().port;
  return {
    port: actual,
    origin: `http://127.0.0.1:${actual}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const flag = process.argv.indexOf('--port');
  const port = Number(flag > 0 ? process.argv[flag + 1] : (process.env.FAKE_GOOGLE_PORT ?? 9150));
  startFakeGoogle({
    port,
    clientId: process.env.FAKE_GOOGLE_CLIENT_ID || DEFAULT_CLIENT_ID,
    clientSecret: process.env.FAKE_GOOGLE_CLIENT_SECRET ?? '',
    log: (line) => console.log(line),
  }).then(
    (server) => console.log(`fake Google OAuth server listening on ${server.origin}`),
    (error) => {
      console.error(`fake Google OAuth server could not start: ${error.message}`);
      process.exit(1);
    },
  );
}
