import { afterEach, describe, expect, it } from 'vitest';
import { makeHome, type DesktopHome } from '../support/desktop';
import {
  accountUid,
  closeThroughWindowManager,
  cloudDocuments,
  endTest,
  eventually,
  launch,
  live,
  newEmail,
  signUp,
  waitForCard,
  waitForList,
  type Launch,
} from '../support/desktop-app';
import { seededRandom } from '../../ui/screens/ambient/testRandom';
import { lostEdits, Names, planRound, shownList, type ListModel } from '../support/edit-plan';
import { gradientPng } from '../support/png';
import { killProgramTree, programTree } from '../support/program-kill';
import {
  cloudList,
  installEdits,
  listText,
  progressAt,
  readScreens,
  sameList,
  seenNames,
  startEdits,
  type EditKind,
  type EditProgress,
} from '../support/scripted-edits';
import type { WebDriverSession } from '../support/webdriver';

const ROUNDS = 20;
/** Edits planned per round; the kill comes after a random number of them, about half, so some two hundred are made in all. */
const PLANNED_PER_ROUND = 20;
/** The longest pause before an edit: a quick person, but one the kill can land between. */
const MAX_PAUSE_MS = 120;
/** The longest wait for the kill after the chosen edit was drawn; often there is none. */
const MAX_KILL_DELAY_MS = 400;
const PASSWORD = 'secret-123';
const ALL_SENT = 'Every change is in the cloud';
const PICTURE = gradientPng(48, 36, [230, 120, 40], [40, 90, 200]);

let home: DesktopHome | undefined;
let program: Launch | undefined;

afterEach(async (context) => {
  const left = home;
  await endTest(context, { program, home });
  program = undefined;
  home = undefined;
  // A failed round may leave a program behind, its executable replaced by a build meanwhile.
  if (left) await killProgramTree(left, programTree(left)).catch(() => undefined);
});

/** Starts the program on the test's home, watching the names it shows from the start, and waits for the signed-in list. */
async function start(): Promise<WebDriverSession> {
  program = await launch(home!);
  await installEdits(program.session, PICTURE);
  await program.session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".header-right .user-email")',
    30_000,
  );
  await waitForList(program.session);
  return program.session;
}

/** Kills every process of the running program at once and ends its driver; the launcher's record says it died of SIGKILL. */
async function kill(tree: ReturnType<typeof programTree>): Promise<string> {
  const running = program!;
  program = undefined;
  try {
    const killed = await killProgramTree(home!, tree);
    const status = await eventually('the killed program to be reaped', running.exitStatus, 10_000);
    return `${status} (${killed.map((process) => process.name).join(', ')})`;
  } finally {
    await running.run.stop();
  }
}

const consoleText = (progress: EditProgress) => progress.consoleLog.join('\n    ') || '(empty)';

/** What the page saw of the local copy's writes when the progress was read, just before the kill. */
const savesText = (progress: EditProgress) =>
  `the local copy had committed the changes of the first ${progress.stored} drawn edits; ` +
  `from drawing to commit, in ms: ${progress.storedAfterMs.map((ms) => ms ?? 'not yet').join(', ') || 'none drawn'}; ` +
  `write transactions still open for ${progress.openSaves.join(', ') || 'none'} ms`;

// Run on request (CORVANE_CRASH_TEST=1): today it fails, because the screen draws a change
// before the transaction that stores it has committed, and a kill in between loses it.
describe.runIf(process.env.CORVANE_CRASH_TEST === '1')('a program killed in the middle of its edits', () => {
  it(
    `shows and sends every edit it had drawn, and brings back nothing it had deleted (${ROUNDS} kills)`,
    { timeout: 480_000 },
    async () => {
      const seed = Number(process.env.CORVANE_CRASH_SEED ?? Math.floor(Math.random() * 2 ** 31));
      console.info(`crash test seed ${seed} (replay with CORVANE_CRASH_SEED=${seed})`);
      const random = seededRandom(seed);
      const names = new Names();
      const startedAt = Date.now();

      home = makeHome();
      program = await launch(home);
      const email = newEmail('crash');
      await signUp(program.session, email, PASSWORD);
      const uid = await accountUid(email);
      // The sample project goes before the rounds, so the model starts from an empty list.
      await waitForCard(program.session, 'Corvane');
      await program.session.execute(
        `[...document.querySelectorAll('.project-card')].find((c) => c.querySelector('.card-name').textContent === 'Corvane').querySelector('.btn-delete').click();`,
      );
      await program.session.waitFor('return document.querySelectorAll(".project-card").length === 0');
      const closing = program;
      program = undefined;
      expect((await closeThroughWindowManager(closing)).status).toBe('0');

      let model: ListModel = [];
      let made = 0;
      const kinds = new Map<EditKind, { drawn: number; planned: number }>();
      let session = await start();
      for (let round = 1; round <= ROUNDS; round++) {
        const roundStart = Date.now();
        const where = `seed ${seed}, round ${round}`;
        const { edits, states } = planRound(model, PLANNED_PER_ROUND, random, names, MAX_PAUSE_MS);
        const killAfter = Math.floor(random() * PLANNED_PER_ROUND);
        const delayMs = random() < 0.4 ? 0 : Math.floor(random() * MAX_KILL_DELAY_MS);

        const tree = programTree(home);
        await startEdits(session, edits);
        const progress = await progressAt(session, killAfter, delayMs);
        const status = await kill(tree);
        expect(status, `${where}: how the program ended`).toMatch(/^137 /);
        made += progress.drawn;
        expect(
          progress.error,
          `${where}: the edits could not be made\n  console:\n    ${consoleText(progress)}`,
        ).toBeNull();
        edits.forEach((edit, index) => {
          const count = kinds.get(edit.step.kind) ?? { drawn: 0, planned: 0 };
          kinds.set(edit.step.kind, {
            drawn: count.drawn + (index < progress.drawn ? 1 : 0),
            planned: count.planned + 1,
          });
        });
        const editList = edits
          .map(
            (edit, index) =>
              `${index + 1}. ${edit.text}${index < progress.drawn ? ' (drawn)' : index < progress.started ? ' (begun)' : ''}`,
          )
          .join('\n    ');

        session = await start();
        const shown = await readScreens(session);
        // Each change is stored whole and in order: the list is the one after some number of the edits, at
        // least the drawn ones. Edits may have begun between the reading of the progress and the kill.
        let kept = -1;
        for (let count = progress.drawn; count <= edits.length && kept < 0; count++)
          if (sameList(shown, shownList(states[count]!))) kept = count;
        if (kept < 0) {
          const lost = lostEdits(shown, edits, progress.drawn, names);
          expect.fail(
            [
              `${where}: after the restart the screens show no list that the edits make`,
              lost.length > 0
                ? `lost:\n    ${lost.join('\n    ')}`
                : 'no drawn edit is missing: the list is none that a number of them in order makes',
              `shown:    ${listText(shown)}`,
              `expected: ${listText(shownList(states[progress.drawn]!))} (after the ${progress.drawn} drawn edits)`,
              `killed ${delayMs} ms after edit ${killAfter} was drawn; the edits:\n    ${editList}`,
              `at the kill ${savesText(progress)}`,
              `console of the killed program:\n    ${consoleText(progress)}`,
            ].join('\n  '),
          );
        }
        model = states[kept]!;
        const expected = listText(shownList(model));

        const restartedAt = Date.now();
        await session.waitFor(
          `const badge = document.querySelector('.sync-badge');
           return !!badge && badge.textContent === 'Synced' && badge.getAttribute('title') === arguments[0];`,
          30_000,
          ALL_SENT,
        );
        const syncedMs = Date.now() - restartedAt;
        // Suites share the emulators: another's start may have replaced them, and the account with them.
        const account = await accountUid(email).catch(() => null);
        expect(account, `${where}: the account, which the emulators lose when they are started again`).toBe(uid);
        // "Synced" says the cloud has every change: it must, at once.
        const cloud = cloudList(live(await cloudDocuments(uid, 'projects')), live(await cloudDocuments(uid, 'ideas')));
        expect(listText(cloud), `${where}: the cloud once the badge said every change was sent\n  ${editList}`).toBe(
          expected,
        );
        expect(listText(await readScreens(session)), `${where}: the screens once the cloud had every change`).toBe(
          expected,
        );
        const held = new Set(
          shownList(model).flatMap((project) => [project.name, ...project.ideas.map((i) => i.title)]),
        );
        expect(
          (await seenNames(session)).filter((name) => names.ownerOf(name) && !held.has(name)),
          `${where}: names shown after the restart that the list does not hold (deleted or renamed before the kill)`,
        ).toEqual([]);

        console.info(
          `round ${round}: ${status.slice(4)} killed ${delayMs} ms after edit ${killAfter} was drawn, with ${progress.drawn} drawn and ${progress.started} begun of ${edits.length}; ` +
            `the restart showed the list after ${kept}; synced ${syncedMs} ms after the restart; ${Date.now() - roundStart} ms; ${savesText(progress)}`,
        );
      }
      console.info(
        `${made} edits drawn before the kills; drawn of planned, by kind: ${[...kinds].map(([kind, count]) => `${kind} ${count.drawn}/${count.planned}`).join(', ')}; ` +
          `${Math.round((Date.now() - startedAt) / 1000)} s in all`,
      );
    },
  );
});
