import { afterEach, describe, expect, it } from 'vitest';
import { openCloudLink, type CloudLink } from '../support/cloud-link';
import { makeHome, type DesktopHome } from '../support/desktop';
import {
  mergeCloudDocument,
  accountUid,
  backToProjects,
  cardNames,
  closeThroughWindowManager,
  cloudDocuments,
  createProject,
  endTest,
  launch,
  live,
  newEmail,
  openProject,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  typeInto,
  waitForIdea,
  waitForList,
  type CloudDocument,
  type Launch,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const PASSWORD = 'secret-123';

/** How long the queue is waited for once the link is back, and how soon it must have emptied. */
const DRAIN_WITHIN_MS = 30_000;
const DRAIN_GOAL_MS = 5_000;
/** How long "Offline" is waited for after the cut with a change waiting for the cloud, and how soon it must show. */
const NOTICE_WITHIN_MS = 60_000;
const NOTICE_GOAL_MS = 5_000;
/** How soon one client must see the other's change. */
const CROSS_CLIENT_MS = 2_000;

const ALL_SENT = 'Every change is in the cloud';
const unsentTooltip = (count: number) => `Changes not yet sent to the cloud: ${count}`;

let link: CloudLink | undefined;
let home: DesktopHome | undefined;
let program: Launch | undefined;

afterEach(async (context) => {
  await endTest(context, { program, home, link });
  program = undefined;
  home = undefined;
  link = undefined;
});

// ---- the project screen ----

interface ShownIdea {
  title: string;
  done: boolean;
}

/** A script that reads the idea cards of the current category, as shown. */
const IDEA_CARDS = `return [...document.querySelectorAll('.idea-card')].map((c) => ({ title: c.querySelector('.idea-title').textContent, done: c.classList.contains('done') }));`;

const shownIdeas = (session: WebDriverSession) => session.execute<ShownIdea[]>(IDEA_CARDS);

const byTitle = (ideas: ShownIdea[]) => [...ideas].sort((a, b) => a.title.localeCompare(b.title));

/** Clicks the check box or the "×" of the idea card titled `title`. */
async function clickOnIdea(
  session: WebDriverSession,
  title: string,
  button: '.idea-check' | '.idea-card-del',
): Promise<void> {
  await session.execute(
    `const card = [...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]);
     if (!card) throw new Error('no idea card ' + arguments[0]);
     card.querySelector(arguments[1]).click();`,
    title,
    button,
  );
}

async function addIdeas(session: WebDriverSession, titles: string[]): Promise<void> {
  for (const title of titles) {
    await submitQuickIdea(session, title);
    await waitForIdea(session, title);
  }
}

// ---- recordings made in the page ----

/** One reading of a recording, stamped with the page's clock (the same clock as this process's). */
interface Reading<T> {
  at: number;
  value: T;
}

/**
 * Records in the page, under window[name], every change of what `read` (the
 * body of a function of no arguments) returns, on every change to the document.
 */
async function startRecording(session: WebDriverSession, name: string, read: string): Promise<void> {
  await session.execute(
    `const read = () => { ${read} };
     const readings = (window[arguments[0]] = []);
     let last;
     const note = () => {
       const value = read();
       const text = JSON.stringify(value);
       if (text !== last) readings.push({ at: Date.now(), value });
       last = text;
     };
     note();
     new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });`,
    name,
  );
}

const readings = <T>(session: WebDriverSession, name: string) =>
  session.execute<Reading<T>[]>('return window[arguments[0]]', name);

/** The first reading at or after `since` for which `done` holds; undefined if none came within `limitMs` of `since`. */
async function firstReading<T>(
  session: WebDriverSession,
  name: string,
  since: number,
  done: (value: T) => boolean,
  limitMs: number,
): Promise<Reading<T> | undefined> {
  for (;;) {
    const found = (await readings<T>(session, name)).find((reading) => reading.at >= since && done(reading.value));
    if (found || Date.now() > since + limitMs) return found;
    await sleep(50);
  }
}

interface Badge {
  text: string;
  title: string | null;
}

const BADGE = `const badge = document.querySelector('.sync-badge');
  return badge && { text: badge.textContent, title: badge.getAttribute('title') };`;

const ideasUnder = (ideas: CloudDocument[], projectId: string) =>
  ideas.filter((idea) => idea.path.includes(`/projects/${projectId}/ideas/`));
const textsOf = (ideas: CloudDocument[]) => ideas.map((idea) => String(idea.fields.text)).sort();
const ideaTexted = (ideas: CloudDocument[], text: string) => ideas.find((idea) => idea.fields.text === text);

/** Waits for the project list of a program started with a session kept from before. */
async function waitForSignedInList(session: WebDriverSession): Promise<void> {
  await session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".header-right .user-email")',
    30_000,
  );
  await waitForList(session);
}

describe('work done while the cloud is out of reach', () => {
  it(
    'is kept across a restart made offline and reaches the cloud once the link is back',
    { timeout: 150_000 },
    async () => {
      link = await openCloudLink();
      home = makeHome();
      const email = newEmail('offline');
      program = await launch(home, { link });
      let session = program.session;
      await signUp(session, email, PASSWORD);
      const alphaId = await createProject(session, 'Alpha');
      await addIdeas(session, ['Keep me', 'Tick me', 'Delete me']);
      await backToProjects(session);
      const betaId = await createProject(session, 'Beta');
      await addIdeas(session, ['Beta online']);
      await backToProjects(session);
      const namesOnline = await cardNames(session);
      expect(namesOnline).toEqual(expect.arrayContaining(['Alpha', 'Beta']));

      const uid = await accountUid(email);
      const onlineIdeas = live(
        await readUntil(
          () => cloudDocuments(uid, 'ideas'),
          (ideas) => ideasUnder(live(ideas), alphaId).length === 3 && ideasUnder(live(ideas), betaId).length === 1,
        ),
      );
      expect(textsOf(ideasUnder(onlineIdeas, alphaId))).toEqual(['Delete me', 'Keep me', 'Tick me']);
      const deletedId = ideaTexted(onlineIdeas, 'Delete me')!.id;
      const tickedId = ideaTexted(onlineIdeas, 'Tick me')!.id;

      link.cut();
      await openProject(session, 'Alpha');
      await addIdeas(session, ['Alpha offline']);
      await clickOnIdea(session, 'Tick me', '.idea-check');
      await clickOnIdea(session, 'Delete me', '.idea-card-del');
      await session.waitFor(
        `const cards = [...document.querySelectorAll('.idea-card')];
       return !cards.some((c) => c.textContent.includes('Delete me')) && cards.some((c) => c.classList.contains('done') && c.textContent.includes('Tick me'));`,
      );
      await backToProjects(session);
      const gammaId = await createProject(session, 'Gamma');
      await addIdeas(session, ['Gamma one', 'Gamma two']);
      await backToProjects(session);
      expect((await cardNames(session)).sort(), 'the list after a project was made offline').toEqual(
        [...namesOnline, 'Gamma'].sort(),
      );
      const projectsWhileCut = await cloudDocuments(uid, 'projects');
      expect(
        projectsWhileCut.map((project) => project.id),
        'the cloud while cut',
      ).not.toContain(gammaId);

      const closing = program;
      program = undefined;
      expect((await closeThroughWindowManager(closing)).status, 'exit status of the close made offline').toBe('0');

      program = await launch(home, { link });
      session = program.session;
      await waitForSignedInList(session);
      expect((await cardNames(session)).sort(), 'the list after the offline restart').toEqual(
        [...namesOnline, 'Gamma'].sort(),
      );
      const expectedAlpha = byTitle([
        { title: 'Alpha offline', done: false },
        { title: 'Keep me', done: false },
        { title: 'Tick me', done: true },
      ]);
      await openProject(session, 'Gamma');
      expect(byTitle(await shownIdeas(session)), 'Gamma after the offline restart').toEqual([
        { title: 'Gamma one', done: false },
        { title: 'Gamma two', done: false },
      ]);
      await backToProjects(session);
      await openProject(session, 'Alpha');
      expect(byTitle(await shownIdeas(session)), 'Alpha after the offline restart').toEqual(expectedAlpha);

      // From here on every idea card Alpha shows is recorded: the cloud still holds the deleted idea
      // and the tick undone until the outbox has sent them, and neither may show even for a moment.
      await startRecording(session, 'alphaCards', IDEA_CARDS);
      link.restore();
      const restoredAt = Date.now();
      const complete = (projects: CloudDocument[], ideas: CloudDocument[]) =>
        live(projects).some((project) => project.id === gammaId && project.fields.name === 'Gamma') &&
        textsOf(ideasUnder(live(ideas), gammaId)).join() === 'Gamma one,Gamma two' &&
        textsOf(ideasUnder(live(ideas), alphaId)).join() === 'Alpha offline,Keep me,Tick me' &&
        ideas.find((idea) => idea.id === tickedId)?.fields.done === true &&
        ideas.find((idea) => idea.id === deletedId)?.fields.deletedAt !== undefined;
      const cloud = await readUntil(
        async () => ({ projects: await cloudDocuments(uid, 'projects'), ideas: await cloudDocuments(uid, 'ideas') }),
        ({ projects, ideas }) => complete(projects, ideas),
        DRAIN_WITHIN_MS,
      );
      const drainedMs = Date.now() - restoredAt;
      console.info(`offline work in the cloud ${drainedMs} ms after the restore`);
      expect(drainedMs, 'from the restore to the offline work in the cloud').toBeLessThan(DRAIN_GOAL_MS);
      expect(
        live(cloud.projects).find((project) => project.id === gammaId)?.fields.name,
        `${drainedMs} ms after the restore`,
      ).toBe('Gamma');
      expect(textsOf(ideasUnder(live(cloud.ideas), gammaId))).toEqual(['Gamma one', 'Gamma two']);
      expect(textsOf(ideasUnder(live(cloud.ideas), alphaId))).toEqual(['Alpha offline', 'Keep me', 'Tick me']);
      expect(cloud.ideas.find((idea) => idea.id === tickedId)?.fields.done).toBe(true);
      expect(typeof cloud.ideas.find((idea) => idea.id === deletedId)?.fields.deletedAt).toBe('number');

      // Still on Alpha while the cloud's answers are merged (400 ms after the last), then once more after the badge says all is sent.
      // A deliberate wait: the recording of Alpha's cards must show no undone change meanwhile.
      await sleep(1_500);
      await backToProjects(session);
      await session.waitFor(
        `return document.querySelector('.sync-badge')?.getAttribute('title') === arguments[0]`,
        20_000,
        ALL_SENT,
      );
      await openProject(session, 'Alpha');
      expect(byTitle(await shownIdeas(session)), 'Alpha once the cloud has everything').toEqual(expectedAlpha);
      const seen = (await readings<ShownIdea[]>(session, 'alphaCards')).flatMap((reading) => reading.value);
      expect(
        seen.filter((idea) => idea.title === 'Delete me'),
        'the deleted idea shown again after the restore',
      ).toEqual([]);
      expect(
        seen.filter((idea) => idea.title === 'Tick me' && !idea.done),
        'the tick undone after the restore',
      ).toEqual([]);

      const ending = program;
      program = undefined;
      expect((await closeThroughWindowManager(ending)).status).toBe('0');
    },
  );
});

describe('the sync badge across an outage', () => {
  it(
    'says Synced, then Offline soon after the cut with the unsent change counted, then Synced soon after the restore, and only once the cloud has it',
    { timeout: 150_000 },
    async () => {
      link = await openCloudLink();
      home = makeHome();
      const email = newEmail('badge');
      program = await launch(home, { link });
      const session = program.session;
      await signUp(session, email, PASSWORD);
      const doomedId = await createProject(session, 'Doomed');
      await backToProjects(session);
      const uid = await accountUid(email);
      await readUntil(
        () => cloudDocuments(uid, 'projects'),
        (projects) => live(projects).some((project) => project.id === doomedId),
      );
      await session.waitFor(
        `return document.querySelector('.sync-badge')?.getAttribute('title') === arguments[0]`,
        20_000,
        ALL_SENT,
      );

      await startRecording(session, 'badge', BADGE);
      const recordedFrom = Date.now();
      // Two seconds of a steady link in the recording: the check is that the badge says Synced throughout.
      await sleep(2_000);

      // The change comes right after the cut: its write is what tells the outage, long before the SDK would.
      link.cut();
      const cutAt = Date.now();
      await session.execute(
        `[...document.querySelectorAll('.project-card')].find((c) => c.querySelector('.card-name').textContent === 'Doomed').querySelector('.btn-delete').click();`,
      );
      const changedAt = Date.now();
      const offline = await firstReading<Badge | null>(
        session,
        'badge',
        cutAt,
        (badge) => badge?.text === 'Offline',
        NOTICE_WITHIN_MS,
      );
      expect(offline, `no "Offline" within ${NOTICE_WITHIN_MS} ms of the cut`).toBeDefined();
      const noticeMs = offline!.at - cutAt;
      console.info(
        `the badge said Offline ${noticeMs} ms after the cut (${offline!.at - changedAt} ms after the change)`,
      );
      expect(offline?.value, 'the badge once it says Offline').toEqual({ text: 'Offline', title: unsentTooltip(1) });
      expect(noticeMs, 'from the cut to "Offline"').toBeLessThan(NOTICE_GOAL_MS);
      // The outage lasts a while: the check is that the badge never says Synced before the cloud has the change.
      await sleep(3_000);

      link.restore();
      const restoredAt = Date.now();
      const synced = await firstReading<Badge | null>(
        session,
        'badge',
        restoredAt,
        (badge) => badge?.text === 'Synced',
        DRAIN_WITHIN_MS,
      );
      expect(synced, `no "Synced" within ${DRAIN_WITHIN_MS} ms of the restore`).toBeDefined();
      // "Synced" claims the cloud has the change: it must, at once.
      const doomed = (await cloudDocuments(uid, 'projects')).find((project) => project.id === doomedId);
      expect(typeof doomed?.fields.deletedAt, 'the deletion in the cloud when the badge said Synced').toBe('number');
      const drainedMs = synced!.at - restoredAt;
      console.info(`the badge said Synced ${drainedMs} ms after the restore`);
      expect(drainedMs, 'from the restore to "Synced"').toBeLessThan(DRAIN_GOAL_MS);

      const recorded = await readings<Badge | null>(session, 'badge');
      const timeline = recorded
        .map((reading) => `${reading.at - recordedFrom} ms: ${reading.value?.text} (${reading.value?.title})`)
        .join('\n');
      console.info(`the badge from the start of the recording:\n${timeline}`);
      const states = recorded
        .map((reading) => reading.value?.text ?? 'none')
        .filter((text, index, all) => index === 0 || all[index - 1] !== text);
      expect(states.join(' → '), timeline).toMatch(/^Synced → (Syncing… → )?Offline → (Syncing… → )?Synced$/);
      expect(
        recorded.filter((reading) => reading.at < cutAt).every((reading) => reading.value?.text === 'Synced'),
        timeline,
      ).toBe(true);
      for (const reading of recorded) {
        if (reading.value?.text === 'Synced') expect(reading.value.title, timeline).toBe(ALL_SENT);
      }
      expect(
        recorded
          .filter((reading) => reading.at >= cutAt && reading.at < synced!.at)
          .every((reading) => reading.value?.text !== 'Synced'),
        timeline,
      ).toBe(true);

      const closing = program;
      program = undefined;
      expect((await closeThroughWindowManager(closing)).status).toBe('0');
    },
  );
});

describe('two clients on one project', () => {
  it("see each other's idea changes within two seconds", { timeout: 120_000 }, async () => {
    home = makeHome();
    const email = newEmail('pair');
    program = await launch(home);
    const session = program.session;
    await signUp(session, email, PASSWORD);
    const projectId = await createProject(session, 'Shared');
    await addIdeas(session, ['Rename me', 'Remove me', 'Tick me']);
    const uid = await accountUid(email);
    const ideaDocuments = async () => ideasUnder(await cloudDocuments(uid, 'ideas'), projectId);
    const first = live(await readUntil(ideaDocuments, (ideas) => live(ideas).length === 3));
    expect(textsOf(first)).toEqual(['Remove me', 'Rename me', 'Tick me']);
    const ideaPath = (id: string) => `users/${uid}/projects/${projectId}/ideas/${id}`;
    await startRecording(session, 'cards', IDEA_CARDS);
    const times: Record<string, number> = {};

    /** Runs the other client's `write` and returns how long until the program showed what `shown` looks for. */
    const programSees = async (what: string, write: () => Promise<void>, shown: (ideas: ShownIdea[]) => boolean) => {
      const writtenAt = Date.now();
      await write();
      const reading = await firstReading<ShownIdea[]>(session, 'cards', writtenAt, shown, 10_000);
      times[what] = reading ? reading.at - writtenAt : Number.POSITIVE_INFINITY;
    };
    const titles = (ideas: ShownIdea[]) => ideas.map((idea) => idea.title);

    const now = Date.now();
    const addedId = `other${now.toString(36)}`;
    await programSees(
      'the other client adds',
      () =>
        mergeCloudDocument(ideaPath(addedId), {
          id: addedId,
          text: 'From the other client',
          description: '',
          done: false,
          createdAt: now,
          updatedAt: now,
          categoryId: 'features',
          projectId,
        }),
      (ideas) => titles(ideas).includes('From the other client'),
    );
    const renamed = ideaTexted(first, 'Rename me')!;
    await programSees(
      'the other client renames',
      () =>
        mergeCloudDocument(ideaPath(renamed.id), {
          id: renamed.id,
          text: 'Renamed elsewhere',
          description: String(renamed.fields.description),
          done: renamed.fields.done === true,
          createdAt: Number(renamed.fields.createdAt),
          categoryId: 'features',
          projectId,
          updatedAt: Date.now(),
        }),
      (ideas) => titles(ideas).includes('Renamed elsewhere') && !titles(ideas).includes('Rename me'),
    );
    const removed = ideaTexted(first, 'Remove me')!;
    await programSees(
      'the other client deletes',
      () => {
        const at = Date.now();
        return mergeCloudDocument(ideaPath(removed.id), { deletedAt: at, updatedAt: at });
      },
      (ideas) => !titles(ideas).includes('Remove me'),
    );

    /** Makes a change in the program with one click and returns how long until the other client read what `arrived` looks for. */
    const otherSees = async (
      what: string,
      click: () => Promise<void>,
      arrived: (ideas: CloudDocument[]) => boolean,
    ) => {
      const changedAt = Date.now();
      await click();
      const ideas = await readUntil(ideaDocuments, arrived, 10_000);
      times[what] = arrived(ideas) ? Date.now() - changedAt : Number.POSITIVE_INFINITY;
    };
    // Typed before the clock starts: WebDriver types a key at a time.
    await typeInto(session, '.capsule-input', 'From the program');
    await otherSees(
      'the program adds',
      () => session.execute('document.querySelector(".capsule-send").click()'),
      (ideas) => textsOf(live(ideas)).includes('From the program'),
    );
    await otherSees(
      'the program ticks',
      () => clickOnIdea(session, 'Tick me', '.idea-check'),
      (ideas) => ideaTexted(live(ideas), 'Tick me')?.fields.done === true,
    );

    console.info(`between the two clients: ${JSON.stringify(times)}`);
    for (const [what, ms] of Object.entries(times)) expect(ms, what).toBeLessThan(CROSS_CLIENT_MS);

    // Neither client's changes undid the other's: both hold the same four ideas.
    const expected = byTitle([
      { title: 'From the other client', done: false },
      { title: 'From the program', done: false },
      { title: 'Renamed elsewhere', done: false },
      { title: 'Tick me', done: true },
    ]);
    expect(byTitle(await shownIdeas(session))).toEqual(expected);
    const finalIdeas = live(await ideaDocuments());
    expect(
      byTitle(finalIdeas.map((idea) => ({ title: String(idea.fields.text), done: idea.fields.done === true }))),
    ).toEqual(expected);

    const closing = program;
    program = undefined;
    expect((await closeThroughWindowManager(closing)).status).toBe('0');
  });
});
