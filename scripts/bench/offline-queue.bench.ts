// The outbox's drain after a time offline, in the program itself
// (build/shell/corvane: WebKitGTK, driven through WebKitWebDriver) with its
// link to the cloud cut and restored (e2e/support/cloud-link.ts). One new
// account, one project of 50 ideas; per round:
//  - the link is cut, and the time until the project list's badge says "Offline";
//  - 500 changes on the project screen, one after another: 450 check-box clicks and
//    50 new titles through the detail pane, counted in the badge's tooltip;
//  - the link is restored, and the badge is read every 100 ms (and on every
//    change) until its tooltip counts nothing unsent: the time from the
//    restore to the first acknowledged write, from the first to the last, and
//    in all; then the cloud's documents are read past the program and set
//    against the last change of every idea.
// Prints figures beside their goal; never fails on time. Needs the emulators,
// a display and root (the cut link is a network namespace):
//
//   scripts/emulators.sh run -- scripts/with-display.sh node scripts/bench/run-ts.mjs scripts/bench/offline-queue.bench.ts
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { basename } from 'node:path';
import { openCloudLink, type CloudLink } from '../../e2e/support/cloud-link';
import { makeHome, programProcesses, type DesktopHome } from '../../e2e/support/desktop';
import {
  accountUid,
  backToProjects,
  closeThroughWindowManager,
  cloudDocuments,
  createProject,
  deleteAccount,
  launch,
  live,
  openProject,
  signUp,
  sleep,
  type CloudDocument,
  type Launch,
} from '../../e2e/support/desktop-app';
import type { WebDriverSession } from '../../e2e/support/webdriver';
import {
  installOfflineQueuePage,
  type BadgeReading,
  type BadgeRecord,
  type ChangeReport,
  type ShownIdea,
} from './offline-queue-page';

const AUTH = `http://127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? 9099}`;
const IDEAS = 50;
const CHANGES = 500;
/** Toggles go round this many of the ideas: with fewer than all, ideas end both done and not. */
const TOGGLED = 47;
const ROUNDS = 3;
/** No further round is started when it would likely end the whole run past this. */
const RUN_BUDGET_MS = 300_000;
const DRAIN_GOAL_MS = 10_000;
const OFFLINE_WITHIN_MS = 60_000;
const DRAIN_WITHIN_MS = 180_000;
const PROJECT = 'Offline queue';
const ALL_SENT = 'Every change is in the cloud';

const FIRESTORE_PORT = Number(process.env.CORVANE_FIRESTORE_PORT ?? 8080);
const TICKS_PER_SECOND = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;

const PAGE = `(${installOfflineQueuePage.toString()})();`;

/** Installs the page's tools (again after a reload) and calls one of them. */
async function page<T>(session: WebDriverSession, call: string, ...args: unknown[]): Promise<T> {
  const result = await session.executeAsync<{ value?: T; error?: string }>(
    `const done = arguments[arguments.length - 1];
     ${PAGE}
     Promise.resolve().then(() => window.corvaneOfflineQueueBench.${call}(...Array.prototype.slice.call(arguments, 0, -1))).then(
       (value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
    ...args,
  );
  if (result.error !== undefined) throw new Error(`in the page, ${call}: ${result.error}`);
  return result.value as T;
}

// ---- CPU time ----

/** CPU seconds, user and system, a process or one of its threads has used; 0 once it is gone. */
function cpuSeconds(statPath: string): number {
  try {
    const stat = readFileSync(statPath, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
  } catch {
    return 0;
  }
}

/**
 * CPU seconds so far of the program's processes (those with this home), of
 * its web process's main thread, where the page runs, and of the Firestore
 * emulator on our port: what the drain's time went to.
 */
function cpuByPart(home: DesktopHome): Map<string, number> {
  const parts = new Map<string, number>();
  const add = (name: string, seconds: number) => parts.set(name, (parts.get(name) ?? 0) + seconds);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const name = basename(readlinkSync(`/proc/${entry}/exe`));
      const environment = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (
        ['corvane', 'WebKitWebProcess', 'WebKitNetworkProcess'].includes(name) &&
        environment.includes(`HOME=${home.root}`)
      ) {
        add(name, cpuSeconds(`/proc/${entry}/stat`));
        if (name === 'WebKitWebProcess')
          add('WebKitWebProcess main thread', cpuSeconds(`/proc/${entry}/task/${entry}/stat`));
        continue;
      }
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (command.some((part) => part.endsWith('CloudFirestore')) && command.includes(`--port=${FIRESTORE_PORT}`))
        add('Firestore emulator', cpuSeconds(`/proc/${entry}/stat`));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return parts;
}

/** The CPU each part used between two readings of cpuByPart, in seconds and as a share of one CPU over `wallMs`. */
function cpuUsed(before: Map<string, number>, after: Map<string, number>, wallMs: number): string {
  return [...after]
    .map(
      ([name, seconds]) =>
        `${name} ${(seconds - (before.get(name) ?? 0)).toFixed(1)} s (${(((seconds - (before.get(name) ?? 0)) * 1000 * 100) / wallMs).toFixed(0)} %)`,
    )
    .join(', ');
}

/** The count in the badge's tooltip: 0 when it says every change is in the cloud or says nothing. */
function unsentOf(reading: BadgeReading): number {
  const count = /(\d+)\s*$/.exec(reading.title ?? '');
  return count ? Number(count[1]) : 0;
}

async function waitForBadge(
  session: WebDriverSession,
  what: string,
  ready: (reading: BadgeReading) => boolean,
  limitMs: number,
): Promise<BadgeReading | null> {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const reading = await page<BadgeReading>(session, 'badge');
    if (ready(reading)) return reading;
    if (Date.now() > deadline) {
      console.log(
        `  the badge did not show ${what} within ${limitMs / 1000} s; it said "${reading.label}" (${reading.title ?? 'no tooltip'})`,
      );
      return null;
    }
    await sleep(100);
  }
}

/** The project's ideas in the cloud, live ones, by key. */
async function cloudIdeas(uid: string, projectId: string): Promise<Map<string, CloudDocument>> {
  const ideas = live(await cloudDocuments(uid, 'ideas')).filter((idea) =>
    idea.path.includes(`/projects/${projectId}/ideas/`),
  );
  return new Map(ideas.map((idea) => [String(idea.fields.text ?? '').split(' ')[0] ?? '', idea]));
}

/** Ideas whose cloud document differs in title or check from `expected`, or is missing. */
function differing(expected: ShownIdea[], cloud: Map<string, CloudDocument>): string[] {
  return expected
    .filter((idea) => cloud.get(idea.key)?.fields.text !== idea.text || cloud.get(idea.key)?.fields.done !== idea.done)
    .map(
      (idea) =>
        `${idea.key}: expected ${idea.done ? 'done' : 'not done'} "${idea.text}", cloud ${JSON.stringify(cloud.get(idea.key)?.fields.done)} "${String(cloud.get(idea.key)?.fields.text)}"`,
    );
}

interface Round {
  offlineMs: number | null;
  /** What the badge said from the cut until it said "Offline". */
  untilOffline: string;
  changes: ChangeReport;
  unsentAtRestore: number;
  labelAtRestore: string | null;
  /** Cloud documents written after the cut, read just before the restore: writes that got past it. */
  pastTheCut: number;
  cutMs: number;
  leftOfflineMs: number | null;
  firstAckMs: number | null;
  lastAckMs: number | null;
  allSentMs: number | null;
  leftUnsent: number;
  timeline: string;
  /** How the count fell, from the badge's changes: in how many steps, of what size, how far apart. */
  steps: string;
  /** What the processes' CPU time went to between the restore and nothing unsent. */
  cpu: string;
  wrongInCloud: string[];
  roundMs: number;
}

const seconds = (ms: number | null) => (ms === null ? '\u2014' : `${(ms / 1000).toFixed(2)} s`);
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

function row(label: string, value: string, goal = ''): void {
  console.log(`  ${label.padEnd(52)} ${value.padEnd(30)} ${goal}`);
}

/** The unsent count at each whole second after the restore, from the 100 ms readings. */
function timelineOf(samples: BadgeReading[], restoredAt: number, endAt: number): string {
  const points: string[] = [];
  for (let second = 0; restoredAt + second * 1000 <= endAt + 1000; second++) {
    const reading = samples.filter((sample) => sample.at <= restoredAt + second * 1000).at(-1);
    if (reading) points.push(`${second}s ${unsentOf(reading)}`);
  }
  return points.join(', ');
}

/** The badge's words in the order shown, each once in a row. */
function labelsOf(readings: BadgeReading[]): string {
  return readings
    .map((reading) => reading.label ?? '(no badge)')
    .filter((label, i, labels) => label !== labels[i - 1])
    .join(' \u2192 ');
}

/** The falls of the unsent count among the badge's changes. */
function stepsOf(changes: BadgeReading[]): string {
  const falls: { size: number; at: number }[] = [];
  for (let i = 1; i < changes.length; i++) {
    const size = unsentOf(changes[i - 1]!) - unsentOf(changes[i]!);
    if (size > 0) falls.push({ size, at: changes[i]!.at });
  }
  if (falls.length === 0) return 'none';
  const gaps = falls.slice(1).map((fall, i) => fall.at - falls[i]!.at);
  return (
    `${falls.length} falls of the count, median ${median(falls.map((fall) => fall.size))} writes (max ${Math.max(...falls.map((fall) => fall.size))}), ` +
    `median ${gaps.length > 0 ? median(gaps).toFixed(0) : '\u2014'} ms apart (max ${gaps.length > 0 ? Math.max(...gaps).toFixed(0) : '\u2014'})`
  );
}

async function runRound(
  session: WebDriverSession,
  link: CloudLink,
  home: DesktopHome,
  uid: string,
  projectId: string,
  round: number,
): Promise<Round> {
  const startedAt = Date.now();
  await page(session, 'watchBadge');
  const cutAt = Date.now();
  link.cut();
  const offline = await waitForBadge(session, '"Offline"', (reading) => reading.label === 'Offline', OFFLINE_WITHIN_MS);
  const offlineMs = offline ? offline.at - cutAt : null;
  const untilOffline = labelsOf((await page<BadgeRecord>(session, 'stopBadge')).changes);

  await openProject(session, PROJECT);
  const changes = await page<ChangeReport>(session, 'change', round, CHANGES, TOGGLED);
  await backToProjects(session);
  const before = await page<BadgeReading>(session, 'badge');
  const pastTheCut = [...(await cloudIdeas(uid, projectId)).values()].filter(
    (idea) => Number(idea.fields.updatedAt) >= cutAt,
  ).length;

  await page(session, 'watchBadge');
  const cpuBefore = cpuByPart(home);
  link.restore();
  const restoredAt = Date.now();
  const drained = await waitForBadge(
    session,
    'nothing unsent',
    (reading) => unsentOf(reading) === 0 && reading.title === ALL_SENT,
    DRAIN_WITHIN_MS,
  );
  const cpu = cpuUsed(cpuBefore, cpuByPart(home), Date.now() - restoredAt);
  // A moment more, so that the record holds the readings around the end.
  await sleep(300);
  const record = await page<BadgeRecord>(session, 'stopBadge');
  const cloud = await cloudIdeas(uid, projectId);

  const unsentAtRestore = unsentOf(before);
  const afterRestore = [...record.changes, ...record.samples]
    .filter((reading) => reading.at >= restoredAt)
    .sort((a, b) => a.at - b.at);
  const first = afterRestore.find((reading) => unsentOf(reading) < unsentAtRestore);
  const last = afterRestore.find((reading) => unsentOf(reading) === 0);
  const allSent = afterRestore.find((reading) => reading.title === ALL_SENT);
  const leftOffline = afterRestore.find((reading) => reading.label !== 'Offline');
  const since = (reading: BadgeReading | undefined) => (reading ? reading.at - restoredAt : null);
  return {
    offlineMs,
    untilOffline,
    changes,
    unsentAtRestore,
    labelAtRestore: before.label,
    pastTheCut,
    cutMs: restoredAt - cutAt,
    leftOfflineMs: since(leftOffline),
    firstAckMs: since(first),
    lastAckMs: since(last),
    allSentMs: since(allSent),
    leftUnsent: drained ? 0 : unsentOf(afterRestore.at(-1) ?? before),
    timeline: timelineOf(record.samples, restoredAt, last?.at ?? Date.now()),
    steps: stepsOf(record.changes),
    cpu,
    wrongInCloud: differing(changes.expected, cloud),
    roundMs: Date.now() - startedAt,
  };
}

function printRound(round: number, result: Round): void {
  const { changes } = result;
  console.log(`\nRound ${round} (${load()}):`);
  row('cut to the badge saying "Offline"', seconds(result.offlineMs), `[meanwhile: ${result.untilOffline}]`);
  row(
    'changes made while cut',
    `${changes.toggles + changes.titleEdits} in ${seconds(changes.ms)}`,
    `[${changes.toggles} check-box clicks, ${changes.titleEdits} titles saved; ${changes.drawnOtherwise} ideas drawn otherwise than changed]`,
  );
  row(
    'unsent in the tooltip before the restore',
    `${result.unsentAtRestore}`,
    `[badge "${result.labelAtRestore}"; ${result.pastTheCut} ideas in the cloud written after the cut]`,
  );
  row('link cut for', seconds(result.cutMs));
  row('restore to the badge leaving "Offline"', seconds(result.leftOfflineMs));
  row('restore to the first acknowledged write', seconds(result.firstAckMs));
  row(
    'first to last acknowledgement',
    seconds(result.firstAckMs !== null && result.lastAckMs !== null ? result.lastAckMs - result.firstAckMs : null),
  );
  row(
    'restore to nothing unsent',
    result.leftUnsent > 0
      ? `not within ${DRAIN_WITHIN_MS / 1000} s (${result.leftUnsent} left)`
      : seconds(result.lastAckMs),
    `goal < ${DRAIN_GOAL_MS / 1000} s`,
  );
  row(`restore to "${ALL_SENT}"`, seconds(result.allSentMs));
  if (result.firstAckMs !== null && result.lastAckMs !== null && result.lastAckMs > result.firstAckMs) {
    row(
      'acknowledgements per second, first to last',
      ((result.unsentAtRestore - 1) / ((result.lastAckMs - result.firstAckMs) / 1000)).toFixed(0),
    );
  }
  row('cloud at the end, ideas not as last changed', `${result.wrongInCloud.length} of ${changes.expected.length}`);
  for (const wrong of result.wrongInCloud.slice(0, 5)) console.log(`    ${wrong}`);
  console.log(`  unsent count after the restore: ${result.timeline}`);
  console.log(`  as the badge changed: ${result.steps}`);
  console.log(`  CPU from the restore to nothing unsent (share of one CPU): ${result.cpu}`);
}

// ---- the run ----

if (
  !process.env.DISPLAY ||
  !(await fetch(`${AUTH}/`).then(
    () => true,
    () => false,
  ))
) {
  console.log(
    `Skipped: it needs a display and the Auth emulator on ${AUTH} (scripts/emulators.sh run -- scripts/with-display.sh ...).`,
  );
  process.exit(0);
}
if (process.getuid?.() !== 0) {
  console.log(
    'Skipped: cutting the program\u2019s link to the cloud needs a network namespace, which only root can make.',
  );
  process.exit(0);
}

const load = () => `machine load ${loadavg()[0]?.toFixed(2)} (1 min, ${cpus().length} CPUs)`;
const email = `offline-queue-${Date.now().toString(36)}@example.com`;
const password = 'bench-password-1';
const runStartedAt = Date.now();
let link: CloudLink | undefined;
let home: DesktopHome | undefined;
let program: Launch | undefined;
let uid: string | undefined;
try {
  console.log(`${load()}; figures inflate under load`);
  link = await openCloudLink();
  home = makeHome();
  program = await launch(home, { link });
  const { session } = program;
  // Long enough for the 500 changes, which run as one script.
  await fetch(`${link.driverUrl}/session/${session.id}/timeouts`, {
    method: 'POST',
    body: JSON.stringify({ script: 300_000 }),
  });
  await signUp(session, email, password);
  uid = await accountUid(email);
  const projectId = await createProject(session, PROJECT);
  const addMs = await page<number>(session, 'addIdeas', IDEAS);
  await backToProjects(session);
  const synced = await waitForBadge(session, `"${ALL_SENT}"`, (reading) => reading.title === ALL_SENT, 60_000);
  const inCloud = (await cloudIdeas(uid, projectId)).size;
  console.log(
    `\nOne project of ${IDEAS} ideas added through the quick input in ${seconds(addMs)}; ${synced ? 'synced' : 'not synced'}, ${inCloud} of them in the cloud.`,
  );
  if (!synced || inCloud !== IDEAS) throw new Error('the project did not reach the cloud before the first cut');

  const rounds: Round[] = [];
  for (let round = 1; round <= ROUNDS; round++) {
    const longest = Math.max(0, ...rounds.map((done) => done.roundMs));
    if (round > 1 && Date.now() - runStartedAt + longest > RUN_BUDGET_MS) {
      console.log(`\nNo round ${round}: the run would pass ${RUN_BUDGET_MS / 60_000} minutes.`);
      break;
    }
    const result = await runRound(session, link, home, uid, projectId, round);
    rounds.push(result);
    printRound(round, result);
    if (result.leftUnsent > 0) {
      console.log('\nNo further round: the outbox did not drain.');
      break;
    }
  }

  const drains = rounds.filter((round) => round.leftUnsent === 0 && round.lastAckMs !== null);
  if (drains.length > 0) {
    const each = (pick: (round: Round) => number | null) => drains.map((round) => seconds(pick(round))).join(', ');
    const medianOf = (pick: (round: Round) => number | null) =>
      seconds(median(drains.map((round) => pick(round) ?? NaN)));
    console.log(
      `\nDrain of ${CHANGES} changes queued while offline, over ${drains.length} round${drains.length === 1 ? '' : 's'} (${load()}):`,
    );
    row(
      'restore to the first acknowledged write',
      `median ${medianOf((round) => round.firstAckMs)}`,
      `[${each((round) => round.firstAckMs)}]`,
    );
    row(
      'first to last acknowledgement',
      `median ${medianOf((round) => (round.lastAckMs ?? NaN) - (round.firstAckMs ?? NaN))}`,
      `[${each((round) => (round.lastAckMs ?? NaN) - (round.firstAckMs ?? NaN))}]`,
    );
    row(
      'restore to nothing unsent',
      `median ${medianOf((round) => round.lastAckMs)}`,
      `goal < ${DRAIN_GOAL_MS / 1000} s [${each((round) => round.lastAckMs)}]`,
    );
    row(
      'cut to "Offline"',
      `median ${seconds(median(rounds.flatMap((round) => (round.offlineMs === null ? [] : [round.offlineMs]))))}`,
      `[${rounds.map((round) => seconds(round.offlineMs)).join(', ')}]`,
    );
    row(
      'rounds with the cloud not as last changed',
      `${rounds.filter((round) => round.wrongInCloud.length > 0).length} of ${rounds.length}`,
    );
  }
  console.log(`\nWhole run ${seconds(Date.now() - runStartedAt)}.`);

  const closing = program;
  program = undefined;
  const closed = await closeThroughWindowManager(closing);
  if (closed.status !== '0') console.log(`The program ended with status ${closed.status} on its close.`);
} finally {
  await program?.run.stop().catch(() => undefined);
  if (home) for (const pid of programProcesses(home)) process.kill(pid, 'SIGKILL');
  home?.remove();
  await link?.close();
  // The account is ours alone; take it off the emulator.
  if (uid !== undefined) await deleteAccount(uid).catch(() => undefined);
}
