import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { connectOrigins, contentSecurityPolicy, inlineScriptSources } from './contentPolicy';
import { readConfig } from './data/config';
import { CLOUD_PROJECT as cloudProject } from './data/testing/cloudConfig';

describe('connectOrigins', () => {
  it.each([
    {
      build: 'the local default',
      source: {},
      origins: ['http://127.0.0.1:9099', 'http://127.0.0.1:8080', 'http://127.0.0.1:9150'],
    },
    {
      build: 'the local cloud on other ports',
      source: {
        CORVANE_AUTH_EMULATOR: '127.0.0.1:19099',
        CORVANE_FIRESTORE_EMULATOR: '127.0.0.1:18080',
        CORVANE_FAKE_GOOGLE_ORIGIN: 'http://127.0.0.1:19150/',
      },
      origins: ['http://127.0.0.1:19099', 'http://127.0.0.1:18080', 'http://127.0.0.1:19150'],
    },
    {
      build: 'a cloud project',
      source: cloudProject,
      origins: [
        'https://identitytoolkit.googleapis.com',
        'https://securetoken.googleapis.com',
        'https://firestore.googleapis.com',
        'https://oauth2.googleapis.com',
      ],
    },
    {
      build: 'a cloud project with its own token endpoint',
      source: { ...cloudProject, CORVANE_GOOGLE_TOKEN_ORIGIN: 'https://Tokens.Example:8443' },
      origins: [
        'https://identitytoolkit.googleapis.com',
        'https://securetoken.googleapis.com',
        'https://firestore.googleapis.com',
        'https://tokens.example:8443',
      ],
    },
  ])('lists the cloud and the token endpoint of $build, and no consent page', ({ source, origins }) => {
    expect(connectOrigins(readConfig(source))).toEqual(origins);
  });

  it.each([
    'https://tokens.example;x',
    'https://tokens.example, https://other.example',
    'javascript:alert(1)',
    'file:///etc',
  ])('refuses a configured endpoint that is no plain web origin: %s', (tokenOrigin) => {
    expect(() => connectOrigins(readConfig({ ...cloudProject, CORVANE_GOOGLE_TOKEN_ORIGIN: tokenOrigin }))).toThrow();
  });
});

describe('inlineScriptSources', () => {
  it('hashes each inline script exactly as written and leaves scripts with a src to script-src', () => {
    const page = `<head><script>alert('Hello, world.');</script>
      <script type="module" crossorigin src="/assets/index.js"></script>
      <SCRIPT type="text/javascript">
 x = 1;
</SCRIPT></head>`;
    expect(inlineScriptSources(page)).toEqual([
      // The example of the CSP recommendation.
      "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='",
      "'sha256-Mt3Im+K2zVXsXitRGS4mXmSBsSlfVpcqe7bjH/NiCB8='",
    ]);
  });

  it('covers the inline script of the real entry page', () => {
    const entry = readFileSync(new URL('./assets/index.html', import.meta.url), 'utf8');
    expect(inlineScriptSources(entry)).toHaveLength(1);
  });
});

describe('contentSecurityPolicy', () => {
  it('allows the interface its own files, pictures as data and object URLs, and only its cloud to connect to', () => {
    const page = '<script>window.x = 1;</script><script type="module" src="/assets/a.js"></script>';
    expect(contentSecurityPolicy(readConfig({}), page)).toBe(
      "default-src 'self'; " +
        `script-src 'self' ${inlineScriptSources(page)[0]}; ` +
        "style-src 'self'; img-src 'self' data: blob:; font-src 'self'; " +
        "connect-src 'self' http://127.0.0.1:9099 http://127.0.0.1:8080 http://127.0.0.1:9150; " +
        "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'",
    );
  });
});
