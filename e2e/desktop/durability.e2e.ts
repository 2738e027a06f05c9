import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome, type DesktopHome } from '../support/desktop';
import {
  accountUid,
  alerts,
  backToProjects,
  cardNames,
  closeThroughWindowManager,
  cloudDocuments,
  createProject,
  deleteAccount,
  endTest,
  ideaTitles,
  launch,
  live,
  newEmail,
  openProject,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  waitForIdea,
  waitForSignIn,
  type Closed,
  type Launch,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const PASSWORD = 'secret-123';

let home: DesktopHome | undefined;
let program: Launch | undefined;

/** Ends the running program through the window manager; the next start is the caller's. */
async function closeProgram(): Promise<Closed> {
  const running = program!;
  program = undefined;
  return closeThroughWindowManager(running);
}

/** Starts the program again on the same home and waits for the signed-in project list. */
async function restart(): Promise<WebDriverSession> {
  program = await launch(home!);
  await program.session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".header-right .user-email")',
    30_000,
  );
  return program.session;
}

afterEach(async (context) => {
  await endTest(context, { program, home });
  program = undefined;
  home = undefined;
});

// ---- pictures ----

/** Clicks the idea card titled `title` and waits for its detail pane. */
async function openIdea(session: WebDriverSession, title: string): Promise<void> {
  await session.execute(
    `[...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]).querySelector('.card-open').click();`,
    title,
  );
  await session.waitFor(
    'const input = document.querySelector(".detail-pane.open input.detail-input"); return !!input && input.value === arguments[0]',
    10_000,
    title,
  );
}

/**
 * The pictures in the open detail pane once every one has been decoded: a
 * digest of each one's pixels and its size. They are drawn from object URLs
 * made anew each time, so the pixels tell them apart, not the URLs.
 */
async function panePictures(
  session: WebDriverSession,
  count: number,
): Promise<{ digest: string; width: number; height: number }[]> {
  await session.waitFor(
    `const images = [...document.querySelectorAll('.detail-pane .photo-thumb img')];
     return images.length === arguments[0] && images.every((i) => i.complete && i.naturalWidth > 0);`,
    20_000,
    count,
  );
  return session.executeAsync<{ digest: string; width: number; height: number }[]>(
    `const done = arguments[arguments.length - 1];
     Promise.all([...document.querySelectorAll('.detail-pane .photo-thumb img')].map(async (image) => {
       const canvas = document.createElement('canvas');
       canvas.width = image.naturalWidth;
       canvas.height = image.naturalHeight;
       const context = canvas.getContext('2d');
       context.drawImage(image, 0, 0);
       const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
       const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', pixels))].map((b) => b.toString(16).padStart(2, '0')).join('');
       return { digest, width: canvas.width, height: canvas.height };
     })).then(done, (error) => done([{ digest: String(error), width: 0, height: 0 }]));`,
  );
}

/** Characters of the pictures the program keeps in its local copy, read from its database. */
const storedPictureChars = (session: WebDriverSession) =>
  session.executeAsync<number>(
    `const done = arguments[arguments.length - 1];
     const opening = indexedDB.open('corvane');
     opening.onerror = () => done(-1);
     opening.onsuccess = () => {
       const db = opening.result;
       const all = db.transaction(['pictures'], 'readonly').objectStore('pictures').getAll();
       all.onerror = () => done(-1);
       all.onsuccess = () => {
         db.close();
         done(all.result.reduce((sum, row) => sum + row.images.reduce((n, picture) => n + picture.length, 0), 0));
       };
     };`,
  );

/** The text of each idea card's picture count ("📷 3"), by title. */
const pictureCounts = (session: WebDriverSession) =>
  session.execute<Record<string, string | null>>(
    `return Object.fromEntries([...document.querySelectorAll('.idea-card')].map((c) => [
       c.querySelector('.idea-title').textContent,
       [...c.querySelectorAll('.idea-preview')].map((p) => p.textContent).find((t) => t.startsWith('📷')) ?? null,
     ]))`,
  );

/** Characters held in local storage, keys and values together. */
const localStorageSize = (session: WebDriverSession) =>
  session.execute<number>(
    'return Object.keys(localStorage).reduce((n, k) => n + k.length + localStorage.getItem(k).length, 0)',
  );

function pngChunk(type: string, data: Buffer): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const frame = Buffer.alloc(8 + body.length);
  frame.writeUInt32BE(data.length, 0);
  body.copy(frame, 4);
  frame.writeUInt32BE(crc32(body), 4 + body.length);
  return frame;
}

/**
 * A photo-like RGB PNG: a gradient under coarse grain, 3 px grains of up to ±8
 * per channel, each picture with its own `seed`. At 3600 x 2700 the file weighs
 * 3-4 MB; the grain outlives the program's scaling to 1600 px, so each stored
 * picture stays near a quarter of a megabyte (three fit one idea's 900 KB).
 */
function grainyPhoto(seed: number): Buffer {
  const [width, height, grain, size] = [3600, 2700, 8, 3];
  let state = seed;
  const random = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 16) / 65536;
  };
  const stride = 1 + width * 3;
  const raw = Buffer.alloc(stride * height);
  // Each row of grains is drawn once and copied to the rows it covers (filter byte 0: none).
  for (let top = 0; top < height; top += size) {
    const row = raw.subarray(top * stride, (top + 1) * stride);
    for (let x = 0; x < width; x += size) {
      const shift = [0, 1, 2].map(() => Math.round((random() * 2 - 1) * grain));
      for (let across = x; across < Math.min(width, x + size); across++) {
        row[1 + across * 3] = Math.max(0, Math.min(255, 60 + (150 * across) / width + shift[0]!));
        row[2 + across * 3] = Math.max(0, Math.min(255, 200 - (120 * top) / height + shift[1]!));
        row[3 + across * 3] = Math.max(0, Math.min(255, 90 + ((seed * 37) % 100) + shift[2]!));
      }
    }
    for (let y = top + 1; y < Math.min(height, top + size); y++) row.copy(raw, y * stride);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // colour type: RGB
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([
    signature,
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

function writePhotos(folder: string): string[] {
  mkdirSync(folder);
  return Array.from({ length: 9 }, (_, index) => {
    const file = join(folder, `photo-${index + 1}.png`);
    writeFileSync(file, grainyPhoto(index + 1));
    return file;
  });
}

describe('pictures of ideas', () => {
  it(
    'keeps nine photos of several megabytes on three ideas across two restarts, without filling local storage',
    { timeout: 240_000 },
    async () => {
      home = makeHome();
      const photos = writePhotos(join(home.root, 'photos'));
      for (const photo of photos) expect(statSync(photo).size).toBeGreaterThan(3_000_000);
      for (const photo of photos) expect(statSync(photo).size).toBeLessThan(6_000_000);

      program = await launch(home);
      let session = program.session;
      await signUp(session, newEmail('photos'), PASSWORD);
      await createProject(session, 'Album');
      const titles = ['Beach', 'Mountains', 'City'];
      for (const title of titles) {
        await submitQuickIdea(session, title);
        await waitForIdea(session, title);
      }

      const saved = new Map<string, string[]>();
      for (const [ideaIndex, title] of titles.entries()) {
        await openIdea(session, title);
        for (let n = 0; n < 3; n++) {
          // The chooser is hidden behind a button; WebDriver hands the file to the input itself.
          await session.sendKeys(await session.find('.detail-pane input[type=file]'), photos[ideaIndex * 3 + n]!);
          await session.waitFor(
            'return document.querySelectorAll(".detail-pane .photo-thumb").length === arguments[0] || document.querySelector("[role=alert]")?.textContent',
            30_000,
            n + 1,
          );
          expect(await alerts(session)).toEqual([]);
        }
        await session.execute('document.querySelector(".detail-footer .btn-accent").click()');
        await session.waitFor(
          `return [...document.querySelectorAll('.idea-card')].some((c) => c.querySelector('.idea-title').textContent === arguments[0] && c.textContent.includes('📷 3'))`,
          10_000,
          title,
        );
        const pictures = await panePictures(session, 3);
        for (const { width, height } of pictures) expect(Math.max(width, height)).toBeLessThanOrEqual(1600);
        saved.set(
          title,
          pictures.map((picture) => picture.digest),
        );
      }
      expect(new Set([...saved.values()].flat()).size).toBe(9);
      // What the program keeps of the nine is megabytes: as text in local storage it would not fit.
      expect(await storedPictureChars(session)).toBeGreaterThan(2_000_000);

      for (let round = 1; round <= 2; round++) {
        expect((await closeProgram()).status, `exit status before restart ${round}`).toBe('0');
        session = await restart();
        await openProject(session, 'Album');
        await session.waitFor('return document.querySelectorAll(".idea-card").length === 3', 20_000);
        expect(await pictureCounts(session), `after restart ${round}`).toEqual({
          Beach: '📷 3',
          Mountains: '📷 3',
          City: '📷 3',
        });
        for (const title of titles) {
          await openIdea(session, title);
          expect(
            (await panePictures(session, 3)).map((picture) => picture.digest),
            `${title} after restart ${round}`,
          ).toEqual(saved.get(title));
        }
        expect(await alerts(session), `alerts after restart ${round}`).toEqual([]);
        // Only small keys live there; the pictures alone are megabytes.
        expect(await localStorageSize(session)).toBeLessThan(64 * 1024);
      }
    },
  );
});

// ---- closing ----

describe('closing the window', () => {
  // Ten closes a tenth of a second after the idea was added; at that moment both writes have
  // usually landed even without the wait, so four closes at once show a close that does not wait.
  const CLOSE_AFTER_MS = [100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0, 0, 0, 0];

  it(
    `keeps an idea added just before the window manager closes the window (${CLOSE_AFTER_MS.length} trials)`,
    { timeout: 600_000 },
    async () => {
      home = makeHome();
      const email = newEmail('closing');
      program = await launch(home);
      let session = program.session;
      await signUp(session, email, PASSWORD);
      const projectId = await createProject(session, 'Closing');
      const uid = await accountUid(email);
      const cloudIdeas = async () =>
        live(await cloudDocuments(uid, 'ideas'))
          .filter((idea) => idea.path.includes(`/projects/${projectId}/ideas/`))
          .map((idea) => idea.fields.text);

      const added: string[] = [];
      for (const [index, delay] of CLOSE_AFTER_MS.entries()) {
        const trial = index + 1;
        const text = `Written ${delay} ms before closing, trial ${trial}`;
        await submitQuickIdea(session, text);
        added.push(text);
        // The close comes while the idea is on its way to the local copy and the cloud; that moment is the test.
        await sleep(delay);
        const closed = await closeProgram();
        expect(closed.status, `exit status in trial ${trial}`).toBe('0');

        // The close waits until the write is kept on the device; a write the cloud had not taken
        // yet is sent by the next start.
        session = await restart();
        await openProject(session, 'Closing');
        await waitForIdea(session, text);
        expect((await ideaTitles(session)).sort(), `after the restart of trial ${trial}`).toEqual([...added].sort());
        const inCloud = await readUntil(cloudIdeas, (texts) => texts.includes(text));
        expect(inCloud, `trial ${trial}: the idea in the cloud after the restart`).toContain(text);
      }
      const inCloud = await readUntil(cloudIdeas, (texts) => texts.length === added.length);
      expect(inCloud.sort()).toEqual([...added].sort());
    },
  );
});

// ---- accounts ----

const SAMPLE_IDEAS = ['Cloud sync', 'Desktop app', 'Dark theme', 'Smooth transitions', 'MVP ready'];

describe("a device's first account", () => {
  it(
    'adopts the sample project, keeps what it adds across a restart and has all of it in its cloud',
    { timeout: 120_000 },
    async () => {
      home = makeHome();
      const email = newEmail('sample');
      program = await launch(home);
      let session = program.session;
      await signUp(session, email, PASSWORD);
      expect(await cardNames(session)).toEqual(['Corvane']);

      const sampleId = await openProject(session, 'Corvane');
      expect((await ideaTitles(session)).sort()).toEqual(['Cloud sync', 'Dark theme', 'Desktop app']);
      await submitQuickIdea(session, 'Added to the sample');
      await waitForIdea(session, 'Added to the sample');
      await backToProjects(session);
      await createProject(session, 'Brand new');
      expect((await closeProgram()).status).toBe('0');

      // Read from the local copy: the list is there as soon as it has loaded.
      session = await restart();
      expect((await cardNames(session)).sort()).toEqual(['Brand new', 'Corvane']);
      expect(await openProject(session, 'Corvane')).toBe(sampleId);
      expect((await ideaTitles(session)).sort()).toEqual([
        'Added to the sample',
        'Cloud sync',
        'Dark theme',
        'Desktop app',
      ]);

      const uid = await accountUid(email);
      const projects = live(
        await readUntil(
          () => cloudDocuments(uid, 'projects'),
          (documents) => live(documents).length >= 2,
        ),
      );
      expect(projects.map((project) => project.fields.name).sort()).toEqual(['Brand new', 'Corvane']);
      expect(projects.find((project) => project.fields.name === 'Corvane')?.id).toBe(sampleId);
      const ideas = live(
        await readUntil(
          () => cloudDocuments(uid, 'ideas'),
          (documents) => live(documents).length >= 6,
        ),
      );
      expect(ideas.every((idea) => idea.path.startsWith(`users/${uid}/projects/${sampleId}/ideas/`))).toBe(true);
      expect(ideas.map((idea) => idea.fields.text).sort()).toEqual([...SAMPLE_IDEAS, 'Added to the sample'].sort());
    },
  );
});

describe('a session whose account is gone', () => {
  it(
    'starts at sign-in, and the next account sees and receives nothing of the old one',
    { timeout: 120_000 },
    async () => {
      home = makeHome();
      const first = newEmail('deleted');
      program = await launch(home);
      let session = program.session;
      await signUp(session, first, PASSWORD);
      await createProject(session, 'Private to A');
      const firstUid = await accountUid(first);
      const firstProjects = live(
        await readUntil(
          () => cloudDocuments(firstUid, 'projects'),
          (documents) => live(documents).length >= 2,
        ),
      );
      expect(firstProjects.map((project) => project.fields.name).sort()).toEqual(['Corvane', 'Private to A']);
      expect((await closeProgram()).status).toBe('0');

      await deleteAccount(firstUid);
      program = await launch(home);
      session = program.session;
      // Nothing of the old account may show, not even until the session has been found wanting.
      await session.execute(
        `window.__cardsSeen = [];
       const note = () => { for (const name of document.querySelectorAll('.card-name')) window.__cardsSeen.push(name.textContent); };
       note();
       new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });`,
      );
      await waitForSignIn(session);
      expect(await session.execute('return window.__cardsSeen')).toEqual([]);

      const second = newEmail('after');
      await signUp(session, second, PASSWORD);
      expect(await cardNames(session)).toEqual([]);
      await createProject(session, 'Mine of B');
      await backToProjects(session);
      expect(await cardNames(session)).toEqual(['Mine of B']);

      // Read while the program runs: a close only promises the write is kept for
      // the next start, and a loaded emulator may not have answered by then.
      const secondUid = await accountUid(second);
      const projects = await readUntil(
        () => cloudDocuments(secondUid, 'projects'),
        (documents) => documents.length > 0,
        30_000,
      );
      expect(projects.map((project) => project.fields.name)).toEqual(['Mine of B']);
      expect((await closeProgram()).status).toBe('0');
      const firstIds = new Set(firstProjects.map((project) => project.id));
      const ideas = await cloudDocuments(secondUid, 'ideas');
      expect(
        [...projects, ...ideas].filter((document) => document.path.split('/').some((part) => firstIds.has(part))),
      ).toEqual([]);
      expect(ideas).toEqual([]);
    },
  );
});
