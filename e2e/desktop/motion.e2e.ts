// The system's "less motion" setting reaches the real program: GTK's
// gtk-enable-animations, read from the user's settings.ini, is what WebKitGTK
// reports as prefers-reduced-motion.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome, ORIGIN, startProgram, type DesktopHome, type DriverRun } from '../support/desktop';
import type { WebDriverSession } from '../support/webdriver';

let home: DesktopHome | undefined;
let run: DriverRun | undefined;

afterEach(async () => {
  await run?.stop();
  home?.remove();
  run = undefined;
  home = undefined;
});

/** A digest of the background's pixels and how many of them are painted. */
const backgroundPixels = (session: WebDriverSession) =>
  session.execute<{ digest: number; painted: number }>(
    `const layer = document.querySelector('canvas');
     const pixels = layer.getContext('2d').getImageData(0, 0, layer.width, layer.height).data;
     let digest = 0;
     let painted = 0;
     for (let i = 3; i < pixels.length; i += 4) {
       digest = (digest * 31 + pixels[i] * (i + 1)) % 2147483647;
       if (pixels[i] > 0) painted++;
     }
     return { digest, painted };`,
  );

describe('less motion in the real program', () => {
  it.each([
    ['asks for it', false, true, '0s'],
    ['leaves animations on', true, false, '0.2s'],
  ] as const)('when the system %s, the background moves: %s', async (_, animations, reduced, duration) => {
    home = makeHome();
    mkdirSync(join(home.root, 'config/gtk-3.0'), { recursive: true });
    writeFileSync(join(home.root, 'config/gtk-3.0/settings.ini'), `[Settings]\ngtk-enable-animations=${animations}\n`);
    run = await startProgram(home);
    const session = run.session;
    await session.navigate(`${ORIGIN}/login`);
    await session.waitFor(
      'return !!document.querySelector(".auth-card") && !!document.querySelector("canvas")',
      20_000,
    );

    expect(await session.execute<boolean>("return matchMedia('(prefers-reduced-motion: reduce)').matches")).toBe(
      reduced,
    );
    await session.waitFor(
      `const layer = document.querySelector('canvas');
       const pixels = layer.getContext('2d').getImageData(0, 0, layer.width, layer.height).data;
       return pixels.some((value, i) => i % 4 === 3 && value > 0);`,
      10_000,
    );
    const before = await backgroundPixels(session);
    await new Promise((r) => setTimeout(r, 800));
    const after = await backgroundPixels(session);
    expect(after.painted).toBeGreaterThan(0);
    expect(after.digest !== before.digest).toBe(!reduced);
    expect(
      await session.execute<string>(
        "return getComputedStyle(document.querySelector('.auth-btn')).transitionDuration.split(',')[0]",
      ),
    ).toBe(duration);
  });
});
