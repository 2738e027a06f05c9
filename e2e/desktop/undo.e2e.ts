// Undoing a deletion in the real program: a project and an idea come back
// through the offer's button and through Ctrl+Z, in their places, with their
// ideas and done marks, on the screen and in the cloud (the soft delete's
// mark gone), and stay after the page is read again; an offer whose time has
// run out leaves the deletion in place.
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome } from '../support/desktop';
import {
  accountUid,
  backToProjects,
  cardNames,
  cloudDocuments,
  createProject,
  endTest,
  eventually,
  ideaTitles,
  KEY,
  launch,
  newEmail,
  pressKeys,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  waitForCard,
  waitForIdea,
  waitForList,
  type CloudDocument,
  type TestRun,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const PASSWORD = 'secret-123';

const offerText = (session: WebDriverSession) =>
  session.execute<string | null>('return document.querySelector(".undo-toast")?.textContent ?? null');

async function waitForOffer(session: WebDriverSession, text: string): Promise<void> {
  await session.waitFor('return document.querySelector(".undo-toast")?.textContent === arguments[0]', 10_000, text);
}

/** Rests the pointer on the offer, which stops its time, so the test may look at the cloud meanwhile. */
async function restOn(session: WebDriverSession, selector: string): Promise<void> {
  const element = await session.find(selector);
  await session.perform([
    { type: 'pointer', id: 'mouse', actions: [{ type: 'pointerMove', origin: element, x: 0, y: 0, duration: 0 }] },
  ]);
}

/** Takes the pointer to the window's top left corner, off every notice. */
async function pointerAway(session: WebDriverSession): Promise<void> {
  await session.perform([
    { type: 'pointer', id: 'mouse', actions: [{ type: 'pointerMove', origin: 'viewport', x: 2, y: 2, duration: 0 }] },
  ]);
}

async function clickUndo(session: WebDriverSession): Promise<void> {
  await session.click(await session.find('.undo-toast button'));
}

async function deleteCard(session: WebDriverSession, selector: string, name: string): Promise<void> {
  await session.click(await session.find(`${selector} button[aria-label="Delete “${name}”"]`));
}

const byPath = (documents: CloudDocument[], suffix: string) => documents.find((doc) => doc.path.endsWith(suffix));

describe('undo of a deletion', () => {
  const run: TestRun = {};
  afterEach(async (context) => endTest(context, run));

  it(
    'brings a deleted project back with its ideas and done marks, by the button and by Ctrl+Z, here and in the cloud',
    { timeout: 240_000 },
    async () => {
      run.home = makeHome();
      run.program = await launch(run.home);
      const s = run.program.session;
      const email = newEmail('undo-project');
      await signUp(s, email, PASSWORD);
      const uid = await eventually('the account in the emulator', () => accountUid(email).catch(() => undefined));

      const atlas = await createProject(s, 'Atlas');
      for (const title of ['Alpha', 'Beta']) {
        await submitQuickIdea(s, title);
        await waitForIdea(s, title);
      }
      await s.execute(
        `[...document.querySelectorAll('.idea-card')].find((card) => card.querySelector('.idea-title').textContent === 'Beta').querySelector('.idea-check').click()`,
      );
      await s.waitFor('return !!document.querySelector(".idea-card.done")', 10_000);
      const order = await ideaTitles(s);
      await backToProjects(s);
      await waitForCard(s, 'Corvane');
      expect(await cardNames(s)).toEqual(['Atlas', 'Corvane']);
      const settled = (documents: CloudDocument[]) =>
        documents.length === 2 && documents.every((doc) => doc.fields.deletedAt === undefined);
      await readUntil(
        () => cloudDocuments(uid, 'ideas').then((all) => all.filter((d) => d.path.includes(atlas))),
        settled,
      );

      for (const how of ['the button', 'Ctrl+Z'] as const) {
        await deleteCard(s, '.project-card', 'Atlas');
        await waitForOffer(s, 'Deleted “Atlas”Undo');
        await restOn(s, '.undo-toast');
        expect(await cardNames(s), how).toEqual(['Corvane']);
        const deleted = await readUntil(
          () => cloudDocuments(uid, 'projects'),
          (all) => typeof byPath(all, atlas)?.fields.deletedAt === 'number',
        );
        expect(typeof byPath(deleted, atlas)?.fields.deletedAt, how).toBe('number');

        if (how === 'the button') await clickUndo(s);
        else await pressKeys(s, KEY.Control, 'z');
        await s.waitFor('return !document.querySelector(".undo-toast")', 10_000);
        expect(await cardNames(s), how).toEqual(['Atlas', 'Corvane']);

        const restored = await readUntil(
          () => cloudDocuments(uid, 'projects'),
          (all) => byPath(all, atlas)?.fields.deletedAt === undefined,
        );
        expect(byPath(restored, atlas)?.fields, how).toMatchObject({ name: 'Atlas', status: 'idea' });
        expect(byPath(restored, atlas)?.fields, how).not.toHaveProperty('deletedAt');
        const ideas = (await cloudDocuments(uid, 'ideas')).filter((doc) => doc.path.includes(atlas));
        expect(ideas.map((doc) => [doc.fields.text, doc.fields.done, doc.fields.deletedAt]).sort(), how).toEqual([
          ['Alpha', false, undefined],
          ['Beta', true, undefined],
        ]);
      }

      // Read again from the local copy and the cloud, the project is still there with its ideas.
      await s.refresh();
      await waitForList(s);
      await waitForCard(s, 'Atlas');
      await sleep(1500);
      expect(await cardNames(s)).toEqual(['Atlas', 'Corvane']);
      await s.execute(
        `[...document.querySelectorAll('.card-open')].find((link) => link.textContent === 'Atlas').click()`,
      );
      await waitForIdea(s, 'Alpha');
      expect(await ideaTitles(s)).toEqual(order);
      expect(
        await s.execute<string[]>(
          'return [...document.querySelectorAll(".idea-card.done .idea-title")].map((t) => t.textContent)',
        ),
      ).toEqual(['Beta']);
    },
  );

  it(
    'brings a deleted idea back to its place by Ctrl+Z and by the button; an offer that ran out leaves the deletion',
    { timeout: 240_000 },
    async () => {
      run.home = makeHome();
      run.program = await launch(run.home);
      const s = run.program.session;
      const email = newEmail('undo-idea');
      await signUp(s, email, PASSWORD);
      const uid = await eventually('the account in the emulator', () => accountUid(email).catch(() => undefined));

      const projectId = await createProject(s, 'Lists');
      for (const title of ['One', 'Two', 'Three']) {
        await submitQuickIdea(s, title);
        await waitForIdea(s, title);
      }
      const order = await ideaTitles(s);
      expect([...order].sort()).toEqual(['One', 'Three', 'Two']);
      const ideaDoc = async (text: string) =>
        (await cloudDocuments(uid, 'ideas')).find((doc) => doc.path.includes(projectId) && doc.fields.text === text);
      await readUntil(
        () => ideaDoc('One'),
        (doc) => doc !== undefined,
      );

      // Ctrl+Z, with the focus on the page rather than in the quick input.
      await deleteCard(s, '.idea-card', 'Two');
      await waitForOffer(s, 'Deleted “Two”Undo');
      await restOn(s, '.undo-toast');
      expect(await ideaTitles(s)).toEqual(order.filter((title) => title !== 'Two'));
      expect(
        await readUntil(
          () => ideaDoc('Two'),
          (doc) => typeof doc?.fields.deletedAt === 'number',
        ),
      ).toMatchObject({
        fields: { deletedAt: expect.any(Number) },
      });
      await s.execute('document.activeElement?.blur()');
      await pressKeys(s, KEY.Control, 'z');
      await waitForIdea(s, 'Two');
      expect(await ideaTitles(s)).toEqual(order);
      const back = await readUntil(
        () => ideaDoc('Two'),
        (doc) => doc !== undefined && doc.fields.deletedAt === undefined,
      );
      expect(back?.fields).not.toHaveProperty('deletedAt');
      expect(back?.fields).toMatchObject({ text: 'Two', categoryId: 'features' });

      // The button; the offer never took the focus from where it was.
      await deleteCard(s, '.idea-card', 'Three');
      await waitForOffer(s, 'Deleted “Three”Undo');
      expect(await s.execute<boolean>('return !!document.activeElement?.closest(".undo-toast")')).toBe(false);
      await clickUndo(s);
      await waitForIdea(s, 'Three');
      expect(await ideaTitles(s)).toEqual(order);

      // Left alone, the offer goes after 8 seconds and the idea stays deleted.
      await pointerAway(s);
      await deleteCard(s, '.idea-card', 'One');
      await pointerAway(s);
      await waitForOffer(s, 'Deleted “One”Undo');
      await sleep(7_000);
      expect(await offerText(s)).toBe('Deleted “One”Undo');
      await s.waitFor('return !document.querySelector(".undo-toast")', 4_000);
      await s.execute('document.activeElement?.blur()');
      await pressKeys(s, KEY.Control, 'z');
      await sleep(500);
      expect(await ideaTitles(s)).toEqual(order.filter((title) => title !== 'One'));
      expect(
        (
          await readUntil(
            () => ideaDoc('One'),
            (doc) => doc?.fields.deletedAt !== undefined,
          )
        )?.fields.deletedAt,
      ).toEqual(expect.any(Number));
    },
  );
});
