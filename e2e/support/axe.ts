// axe-core in the real program. The page's policy allows only its own
// scripts, so axe is not added as a script element: its source is evaluated
// through WebDriver, which runs it as the automation does, outside the policy.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { WebDriverSession } from './webdriver';

const AXE_SOURCE = readFileSync(
  resolve(fileURLToPath(new URL('../../node_modules/axe-core/axe.min.js', import.meta.url))),
  'utf8',
);

/** One rule that failed on one screen: where, how bad, and the elements it names. */
export interface Violation {
  screen: string;
  rule: string;
  impact: string;
  help: string;
  targets: string[];
}

/** Loads axe into the current page, unless this page already has it. */
async function ensureAxe(session: WebDriverSession): Promise<void> {
  const present = await session.execute<boolean>(
    'return typeof window.axe === "object" && typeof window.axe.run === "function"',
  );
  if (present) return;
  await session.execute(`${AXE_SOURCE}\n;return typeof window.axe;`);
  const loaded = await session.execute<boolean>('return typeof window.axe === "object"');
  if (!loaded) throw new Error('axe-core could not be loaded into the page');
}

interface AxeNode {
  target: unknown[];
}
interface AxeResult {
  id: string;
  impact: string | null;
  help: string;
  nodes: AxeNode[];
}

/**
 * Runs every axe rule on the whole document as it is now and returns its
 * violations, each labelled with `screen`.
 */
export async function checkScreen(session: WebDriverSession, screen: string): Promise<Violation[]> {
  await ensureAxe(session);
  const outcome = await session.executeAsync<{ error?: string; violations?: AxeResult[] }>(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document, { resultTypes: ['violations'] })
       .then((results) => done({ violations: results.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target })) })) }))
       .catch((error) => done({ error: String(error && error.stack || error) }));`,
  );
  if (outcome.error !== undefined || outcome.violations === undefined)
    throw new Error(`axe failed on ${screen}: ${outcome.error ?? 'no result'}`);
  return outcome.violations.map((violation) => ({
    screen,
    rule: violation.id,
    impact: violation.impact ?? 'unknown',
    help: violation.help,
    targets: violation.nodes.map((node) => node.target.map(String).join(' >> ')),
  }));
}

/** The violations that block: critical and serious ones. */
export const blocking = (violations: readonly Violation[]) =>
  violations.filter((violation) => violation.impact === 'critical' || violation.impact === 'serious');

/** One line per violation with its targets under it, for a failure's message. */
export function describeViolations(violations: readonly Violation[]): string {
  return violations
    .map(
      (v) =>
        `[${v.screen}] ${v.rule} (${v.impact}): ${v.help}\n${v.targets.map((target) => `    ${target}`).join('\n')}`,
    )
    .join('\n');
}

/** How many elements fail each rule on each screen: "screen | rule (impact) | count" lines. */
export function countViolations(violations: readonly Violation[]): string {
  return violations.map((v) => `${v.screen} | ${v.rule} (${v.impact}) | ${v.targets.length}`).join('\n');
}
