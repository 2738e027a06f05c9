// The Content-Security-Policy that the shell sends with every interface file.
// The interface build writes it from the same configuration the interface is
// built with, so the page may reach exactly the cloud it talks to and nothing else.
import { createHash } from 'node:crypto';
import type { CorvaneConfig } from './data/config';

/** The file, in its own folder beside the interface build, that the shell embeds. */
export const POLICY_FILE = 'content-security-policy';

// The hosts the Firebase SDK itself sends Authentication and Firestore requests to.
const FIREBASE_ORIGINS = [
  'https://identitytoolkit.googleapis.com',
  'https://securetoken.googleapis.com',
  'https://firestore.googleapis.com',
];

// A configured address becomes a source only as a plain http(s) origin: anything
// else (a ';' in a host, say) could change the policy itself.
function webOrigin(address: string): string {
  const { origin } = new URL(address);
  if (!/^https?:\/\/[a-z0-9.-]+(:[0-9]+)?$/.test(origin))
    throw new Error(`Not a web origin for the content policy: ${address}`);
  return origin;
}

/**
 * Where the page fetches from: the cloud (the emulators in the local build) and
 * Google's token endpoint. The consent page is opened in the user's browser,
 * never fetched, so it is not among them.
 */
export function connectOrigins(config: CorvaneConfig): string[] {
  const cloud = config.emulators
    ? [`http://${config.emulators.auth}`, `http://${config.emulators.firestore}`]
    : FIREBASE_ORIGINS;
  return [...new Set([...cloud, config.google.tokenOrigin].map(webOrigin))];
}

/** The CSP sources for the entry page's inline scripts, which 'self' does not cover. */
export function inlineScriptSources(html: string): string[] {
  const scripts = html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi);
  return [...scripts]
    .filter(([, attributes = '']) => !/\bsrc\s*=/i.test(attributes))
    .map(([, , body = '']) => `'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`);
}

export function contentSecurityPolicy(config: CorvaneConfig, entryPage: string): string {
  const directives: [string, ...string[]][] = [
    ['default-src', "'self'"],
    ['script-src', "'self'", ...inlineScriptSources(entryPage)],
    // Inline style values are set through the CSSOM by React, which a policy does not govern.
    ['style-src', "'self'"],
    // Pictures are data: URLs in the records, or object URLs while they are read.
    ['img-src', "'self'", 'data:', 'blob:'],
    ['font-src', "'self'"],
    ['connect-src', "'self'", ...connectOrigins(config)],
    ['frame-src', "'none'"],
    ['object-src', "'none'"],
    ['base-uri', "'none'"],
    ['form-action', "'none'"],
  ];
  return directives.map((directive) => directive.join(' ')).join('; ');
}
