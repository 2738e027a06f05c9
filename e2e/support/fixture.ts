import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchChromium } from './chromium';
import { buildFixture, type FixtureName } from './fixture-build';
import { serveBuiltInterface, type StaticServer } from './static-server';

export interface FixtureSite {
  readonly browser: Browser;
  readonly server: StaticServer;
}

/** For a test file: builds and serves a fixture page and launches Chromium around the file's tests. */
export function useFixtureSite(name: FixtureName): FixtureSite {
  let browser: Browser | undefined;
  let server: StaticServer | undefined;
  let outDir: string | undefined;

  beforeAll(async () => {
    outDir = await mkdtemp(join(tmpdir(), `corvane-${name}-`));
    await buildFixture(name, outDir);
    server = await serveBuiltInterface(outDir);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (outDir) await rm(outDir, { recursive: true, force: true });
  });

  const ready = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('The fixture site is used before it was set up');
    return value;
  };
  return {
    get browser() {
      return ready(browser);
    },
    get server() {
      return ready(server);
    },
  };
}
