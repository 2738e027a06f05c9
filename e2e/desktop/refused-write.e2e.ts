import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { makeHome, type DesktopHome } from '../support/desktop';
import {
  accountUid,
  clickText,
  closeThroughWindowManager,
  cloudDocuments,
  createProject,
  endTest,
  launch,
  live,
  newEmail,
  readUntil,
  signUp,
  submitQuickIdea,
  waitForIdea,
  type Launch,
} from '../support/desktop-app';

const FIRESTORE = `http://127.0.0.1:${process.env.CORVANE_FIRESTORE_PORT ?? 8080}`;
const RULES = readFileSync(fileURLToPath(new URL('../../firestore.rules', import.meta.url)), 'utf8');
const REFUSED = 'Refused by the cloud';
const PASSWORD = 'secret-123';

/** Loads security rules into the running Firestore emulator, as its own tools do. */
async function loadRules(rules: string): Promise<void> {
  const response = await fetch(`${FIRESTORE}/emulator/v1/projects/demo-corvane:securityRules`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: { files: [{ name: 'firestore.rules', content: rules }] } }),
  });
  if (!response.ok) throw new Error(`the rules were not loaded: ${response.status} ${await response.text()}`);
}

/**
 * The owner's projects and ideas as the project's rules allow them, except
 * idea documents titled REFUSED: the cloud refuses those for good, as it
 * refuses anything its rules forbid.
 */
const REFUSING_RULES = `rules_version = '2';
service cloud.firestore {
  match /databases/{database}/documents {
    match /users/{uid}/projects/{project} {
      allow read, write: if request.auth != null && request.auth.uid == uid;
    }
    match /users/{uid}/projects/{project}/ideas/{idea} {
      allow read: if request.auth != null && request.auth.uid == uid;
      allow write: if request.auth != null && request.auth.uid == uid && request.resource.data.get('text', '') != '${REFUSED}';
    }
  }
}`;

/** What the card of the idea titled `text` says under its title about the cloud, or null when it says nothing. */
function refusedMark(program: Launch, text: string): Promise<string | null> {
  return program.session.execute<string | null>(
    `const card = [...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]);
     return card?.querySelector('.idea-refused')?.textContent ?? null;`,
    text,
  );
}

let home: DesktopHome | undefined;
let program: Launch | undefined;

afterEach(async (context) => {
  await endTest(context, { program, home });
  program = undefined;
  home = undefined;
});

afterAll(() => loadRules(RULES));

describe('a write the cloud refuses for good', () => {
  it(
    'is marked on its idea, kept through a restart, and sent by Retry once the cloud takes it',
    { timeout: 180_000 },
    async () => {
      home = makeHome();
      program = await launch(home);
      const email = newEmail('refused');
      await signUp(program.session, email, PASSWORD);
      const uid = await accountUid(email);
      const projectId = await createProject(program.session, 'Refusals');
      await loadRules(REFUSING_RULES);

      await submitQuickIdea(program.session, 'Taken by the cloud');
      await submitQuickIdea(program.session, REFUSED);
      await waitForIdea(program.session, REFUSED);
      await program.session.waitFor(
        `return [...document.querySelectorAll('.idea-card')].some((c) => c.querySelector('.idea-title').textContent === arguments[0] && c.querySelector('.idea-refused'))`,
        20_000,
        REFUSED,
      );
      expect(await refusedMark(program, REFUSED)).toBe('\u26a0 Not saved to the cloud Retry Discard');
      expect(await refusedMark(program, 'Taken by the cloud')).toBeNull();
      // The new account's sample project has ideas of its own: only this project's count.
      const texts = (documents: Awaited<ReturnType<typeof cloudDocuments>>) =>
        live(documents)
          .filter((document) => document.path.includes(`/projects/${projectId}/`))
          .map((document) => document.fields.text)
          .sort();
      expect(texts(await cloudDocuments(uid, 'ideas'))).toEqual(['Taken by the cloud']);

      // Closed and started again: the idea and its mark are still there, and nothing was sent on its own.
      expect((await closeThroughWindowManager(program)).status).toBe('0');
      program = await launch(home);
      await program.session.waitFor(
        'return location.pathname === "/" && !!document.querySelector(".project-card")',
        30_000,
      );
      await clickText(program.session, '.project-card .card-open', 'Refusals');
      await waitForIdea(program.session, REFUSED);
      await program.session.waitFor(
        `return [...document.querySelectorAll('.idea-card')].some((c) => c.querySelector('.idea-title').textContent === arguments[0] && c.querySelector('.idea-refused'))`,
        20_000,
        REFUSED,
      );

      await loadRules(RULES);
      await program.session.execute(
        `[...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]).querySelector('.idea-retry').click()`,
        REFUSED,
      );
      const after = await readUntil(
        () => cloudDocuments(uid, 'ideas'),
        (documents) => texts(documents).includes(REFUSED),
        20_000,
      );
      expect(texts(after)).toEqual([REFUSED, 'Taken by the cloud'].sort());
      expect(
        await readUntil(
          () => refusedMark(program!, REFUSED),
          (mark) => mark === null,
          10_000,
        ),
      ).toBeNull();
    },
  );
});
