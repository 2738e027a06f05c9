// Script time per frame of the ambient background in headless Chromium.
// The page under test is the theme fixture showing only the background; the
// frame callbacks are timed by wrapping requestAnimationFrame before any page
// script runs, and Chromium's own script-time counter gives a second figure.
// Prints figures only; it never fails on time.
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildFixture } from '../../e2e/support/fixture-build';
import { launchChromium } from '../../e2e/support/chromium';
import { serveBuiltInterface } from '../../e2e/support/static-server';

const WARM_UP_MS = 1_000;
const MEASURE_MS = Number(process.env.BENCH_SECONDS ?? 5) * 1_000;
const GOAL_MS = 0.3;

interface FrameStats {
  frames: number;
  totalMs: number;
  samples: number[];
}

declare global {
  interface Window {
    frameStats: FrameStats;
  }
}

function timeFrameCallbacks(): void {
  const request = window.requestAnimationFrame.bind(window);
  window.frameStats = { frames: 0, totalMs: 0, samples: [] };
  window.requestAnimationFrame = (callback) =>
    request((time) => {
      const start = performance.now();
      callback(time);
      const spent = performance.now() - start;
      window.frameStats.frames++;
      window.frameStats.totalMs += spent;
      window.frameStats.samples.push(spent);
    });
}

function percentile(sorted: number[], share: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? Number.NaN;
}

async function measure(theme: 'dark' | 'light') {
  const page = await browser.newPage({ viewport: { width: 1200, height: 750 } });
  await page.addInitScript(timeFrameCallbacks);
  await page.goto(server.url('/?view=background'));
  await page.evaluate((t) => window.themeFixture.save({ theme: t }), theme);
  await page.waitForTimeout(WARM_UP_MS);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const scriptSeconds = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'ScriptDuration')?.value ?? Number.NaN;
  };

  await page.evaluate(() => {
    window.frameStats = { frames: 0, totalMs: 0, samples: [] };
  });
  const scriptBefore = await scriptSeconds();
  await page.waitForTimeout(MEASURE_MS);
  const scriptAfter = await scriptSeconds();
  const stats = await page.evaluate(() => window.frameStats);
  await page.close();

  const sorted = [...stats.samples].sort((a, b) => a - b);
  return {
    theme,
    frames: stats.frames,
    fps: stats.frames / (MEASURE_MS / 1_000),
    meanMs: stats.totalMs / stats.frames,
    p50Ms: percentile(sorted, 0.5),
    p95Ms: percentile(sorted, 0.95),
    maxMs: sorted.at(-1) ?? Number.NaN,
    cdpScriptMsPerFrame: ((scriptAfter - scriptBefore) * 1_000) / stats.frames,
  };
}

const outDir = await mkdtemp(join(tmpdir(), 'corvane-bench-background-'));
await buildFixture('theme', outDir);
const server = await serveBuiltInterface(outDir);
const browser = await launchChromium();
try {
  console.log(`ambient background: script time per frame, 28 dots, 1200x750, ${MEASURE_MS / 1_000} s per theme`);
  // Other work on the machine inflates the mean through preemption; the median resists it.
  console.log(`  machine load average (1 min): ${loadavg()[0]?.toFixed(2)}`);
  for (const theme of ['dark', 'light'] as const) {
    const r = await measure(theme);
    const figures = [
      `${r.frames} frames (${r.fps.toFixed(1)}/s)`,
      `callback mean ${r.meanMs.toFixed(4)} ms`,
      `p50 ${r.p50Ms.toFixed(3)}`,
      `p95 ${r.p95Ms.toFixed(3)}`,
      `max ${r.maxMs.toFixed(3)}`,
      `Chromium script time ${r.cdpScriptMsPerFrame.toFixed(4)} ms/frame`,
    ];
    console.log(`  ${theme.padEnd(5)}  ${figures.join(', ')}  (goal < ${GOAL_MS} ms)`);
  }
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
