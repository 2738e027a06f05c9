// The page side of local-copy.bench.ts: what it runs inside the program's web
// view through WebDriver. `installPageBench` is sent as its source text, so it
// and everything it uses live inside it; it puts its tools on
// window.corvaneLocalCopyBench.

/** What the seeding made, as the benchmark prints it. */
export interface SeedReport {
  projects: number;
  ideas: number;
  pictures: number;
  pictureChars: { min: number; max: number; total: number };
  copyChars: number;
  ms: number;
}

/** Times of one start, in wall-clock milliseconds, read in the page. */
export interface StartTimes {
  /** The project cards were already in the page when the observer came: `inDom` is only an upper bound. */
  late: boolean;
  cards: number;
  timeOrigin: number;
  load: number;
  inDom: number;
  drawn: number;
}

/** One toggle of an idea's check box, in milliseconds from the click. */
export interface ToggleSample {
  picture: boolean;
  /**
   * The page's own script for the click: its handler with the save's
   * synchronous part, then the render it queued, until the microtasks queued
   * by then have run; no frame falls inside.
   */
  scriptMs: number;
  /** The click and everything it started before the page's next task: handler, render, the save's synchronous part. */
  syncMs: number;
  /** The save's transaction reported complete. */
  committedMs: number;
  /** A transaction of a second connection, queued behind the save, got its answer. */
  visibleMs: number;
  /** Save transactions that followed the click. */
  saves: number;
  /** Bytes of the cloud writes the click stored in the outbox, as JSON: what it sends. */
  sentBytes: number;
  /** The click's time on the page's clock, for awaitCloud. */
  clickedAt: number;
  /** What verifyToggle needs to read the record back. */
  projectId: string;
  key: string;
  done: boolean;
}

interface SeedIdea {
  id: string;
  text: string;
  description: string;
  done: boolean;
  createdAt: number;
  updatedAt: number;
  images?: string[];
}

export interface EditReport {
  edits: number;
  toggles: number;
  textEdits: number;
  projects: number;
  /** Save transactions the edits took: edits made during a save go into the next one. */
  saves: number;
  /** Projects whose last edit was read back as made, of those sampled. */
  verified: number;
  sampled: number;
  ms: number;
  /** Projects whose saves were not all in within 20 s of their last edit. */
  unsettled: number;
}

export interface PageBench {
  seed(uid: string, projects: number): Promise<SeedReport>;
  awaitCards(): Promise<StartTimes>;
  watchSaves(uid: string): Promise<void>;
  openProject(index: number): Promise<string>;
  toggle(index: number): Promise<ToggleSample>;
  awaitCloud(since: number): Promise<number>;
  verifyToggle(projectId: string, key: string, done: boolean): Promise<boolean>;
  idleFor(ms: number): Promise<void>;
  holdFrames(): void;
  stillTransitions(still: boolean): void;
  holdRecord(projectId: string): Promise<number>;
  writeRecord(pictures: boolean): Promise<number>;
  dropScratch(): Promise<void>;
  releaseFrames(): void;
  edit(edits: number, projects: number, change?: boolean): Promise<EditReport>;
  readWholeCopy(uid: string): Promise<{ ms: number; rows: number }>;
  startJob(name: 'seed' | 'edit' | 'readWholeCopy', args: unknown[]): number;
  job(id: number): { done: boolean; value?: unknown; error?: string };
}

declare global {
  interface Window {
    corvaneLocalCopyBench?: PageBench;
  }
}

export function installPageBench(): void {
  if (window.corvaneLocalCopyBench) return;

  const wall = () => performance.timeOrigin + performance.now();
  const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
  // One channel for every hop: waiting for the next task makes no garbage of its own.
  const channel = new MessageChannel();
  const waiting: ((now: number) => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.(performance.now());
  /** Resolves at the start of the page's next task: after the current one and its microtasks. */
  const nextTask = () =>
    new Promise<number>((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
  const requestFrame = window.requestAnimationFrame.bind(window);
  /** Resolves after the next frame has been produced. */
  const nextFrame = () => new Promise<number>((resolve) => requestFrame(() => void nextTask().then(resolve)));

  /**
   * Holds the page's frame callbacks, and with them its animated background,
   * so that a measured change is the only work of the main thread; released,
   * they run at the next frame and the background goes on.
   */
  let heldFrames: FrameRequestCallback[] | null = null;
  function holdFrames(): void {
    if (heldFrames) return;
    const held: FrameRequestCallback[] = [];
    heldFrames = held;
    window.requestAnimationFrame = (callback) => {
      held.push(callback);
      return 0;
    };
  }
  /** A sheet that turns every transition off, adopted while `still`: what a change's animation costs, told apart. */
  const stillSheet = new CSSStyleSheet();
  stillSheet.replaceSync('*, *::before, *::after { transition: none !important; }');
  function stillTransitions(still: boolean): void {
    const others = document.adoptedStyleSheets.filter((sheet) => sheet !== stillSheet);
    document.adoptedStyleSheets = still ? [...others, stillSheet] : others;
  }

  function releaseFrames(): void {
    const held = heldFrames ?? [];
    heldFrames = null;
    window.requestAnimationFrame = requestFrame;
    for (const callback of held) requestFrame(callback);
  }

  async function until(what: string, test: () => boolean, limitMs = 20_000): Promise<void> {
    const deadline = performance.now() + limitMs;
    while (!test()) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(10);
    }
  }

  function request<T>(call: IDBRequest<T>): Promise<T> {
    return new Promise((resolve, reject) => {
      call.onsuccess = () => resolve(call.result);
      call.onerror = () => reject(call.error ?? new Error('IndexedDB request failed'));
    });
  }

  function done(transaction: IDBTransaction): Promise<void> {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error ?? new Error('aborted'));
    });
  }

  /** A connection of our own to the program's database, as it stands. */
  function openCopy(): Promise<IDBDatabase> {
    return new Promise((resolve, reject) => {
      const opening = indexedDB.open('corvane');
      opening.onsuccess = () => {
        const db = opening.result;
        if (!['projects', 'lists', 'pictures'].every((name) => db.objectStoreNames.contains(name))) {
          db.close();
          reject(new Error('The program has not made its local copy yet'));
        } else {
          resolve(db);
        }
      };
      opening.onerror = () => reject(opening.error ?? new Error('IndexedDB cannot be opened'));
    });
  }

  // ---- the heavy user's list ----

  /** Deterministic, so two runs seed alike. */
  function randomFrom(seed: number): () => number {
    let state = seed >>> 0;
    return () => {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return state / 4294967296;
    };
  }

  const WORDS = (
    'sync offline export import theme shortcut search filter archive tag colour layout release beta review budget ' +
    'onboarding settings profile backup restore calendar reminder widget chart report invoice upload preview printer ' +
    'keyboard mobile tablet desktop login account password font icon gallery camera photo editor draft publish share'
  ).split(' ');
  const CATEGORIES = ['features', 'design', 'bugs', 'notes'] as const;
  /** Which ideas of each project carry a picture: [category index, idea index]. */
  const PICTURED: readonly (readonly [number, number])[] = [
    [0, 1],
    [0, 7],
    [1, 2],
    [1, 12],
    [2, 4],
    [3, 9],
  ];
  /** What one record's pictures may take, as the program's picture import allows. */
  const RECORD_PICTURE_BUDGET = 900 * 1024;
  const QUALITY_STEPS = [0.85, 0.72, 0.6, 0.45, 0.3];

  function phrase(random: () => number, words: number): string {
    return Array.from({ length: words }, () => WORDS[Math.floor(random() * WORDS.length)]).join(' ');
  }

  /**
   * A downscaled photo as the program keeps it: 1600×1200, JPEG at the first
   * quality step that fits a record. Colour fields, shapes and grain differ
   * per picture, so every one is a distinct JPEG of 600–900 kB as text.
   */
  function photo(canvas: HTMLCanvasElement, random: () => number): string {
    const { width, height } = canvas;
    const g = canvas.getContext('2d');
    if (!g) throw new Error('No 2D canvas');
    const gradient = g.createLinearGradient(0, 0, width * random(), height);
    gradient.addColorStop(0, `hsl(${random() * 360} 55% 55%)`);
    gradient.addColorStop(1, `hsl(${random() * 360} 50% 30%)`);
    g.fillStyle = gradient;
    g.fillRect(0, 0, width, height);
    for (let i = 0; i < 40; i++) {
      g.fillStyle = `hsl(${random() * 360} 60% ${25 + random() * 50}% / 0.5)`;
      g.beginPath();
      g.ellipse(
        random() * width,
        random() * height,
        20 + random() * 320,
        20 + random() * 220,
        random() * Math.PI,
        0,
        2 * Math.PI,
      );
      g.fill();
    }
    const pixels = g.getImageData(0, 0, width, height);
    const grain = 30 + random() * 12;
    const data = pixels.data;
    for (let i = 0; i < data.length; i += 4) {
      const n = (random() - 0.5) * grain;
      data[i] = (data[i] ?? 0) + n;
      data[i + 1] = (data[i + 1] ?? 0) + n;
      data[i + 2] = (data[i + 2] ?? 0) + n;
    }
    g.putImageData(pixels, 0, 0);
    for (const quality of QUALITY_STEPS) {
      const encoded = canvas.toDataURL('image/jpeg', quality);
      if (encoded.length <= RECORD_PICTURE_BUDGET) return encoded;
    }
    throw new Error('A picture does not fit a record at any quality');
  }

  /** Writes `projects` projects of 100 ideas, 6 pictures each, as `uid`'s list in the program's local copy. */
  async function seed(uid: string, projects: number): Promise<SeedReport> {
    const started = performance.now();
    const db = await openCopy();
    const canvas = document.createElement('canvas');
    canvas.width = 1600;
    canvas.height = 1200;
    const random = randomFrom(20_261_216);
    const order: string[] = [];
    const sizes: number[] = [];
    let ideas = 0;
    let copyChars = 0;
    const base = Date.now() - 400 * 86_400_000;
    for (let p = 0; p < projects; p++) {
      const pn = String(p).padStart(2, '0');
      const id = `bench${pn}${Math.floor(random() * 1e9).toString(36)}`;
      const projectIdeas: Record<(typeof CATEGORIES)[number], SeedIdea[]> = {
        features: [],
        design: [],
        bugs: [],
        notes: [],
      };
      CATEGORIES.forEach((category, c) => {
        for (let i = 0; i < 25; i++) {
          const createdAt = base + (p * 100 + c * 25 + i) * 3_600_000;
          const idea: SeedIdea = {
            id: `${id}i${c}${String(i).padStart(2, '0')}`,
            text: `${pn}.${c}.${String(i).padStart(2, '0')} ${phrase(random, 2 + Math.floor(random() * 5))}`,
            description: random() < 0.2 ? '' : phrase(random, 5 + Math.floor(random() * 60)),
            done: random() < 0.3,
            createdAt,
            updatedAt: createdAt,
          };
          if (PICTURED.some(([pc, pi]) => pc === c && pi === i)) {
            const picture = photo(canvas, random);
            sizes.push(picture.length);
            idea.images = [picture];
          }
          projectIdeas[category].push(idea);
          ideas++;
        }
      });
      const createdAt = base + p * 86_400_000;
      const project = {
        id,
        name: `Project ${pn} ${phrase(random, 2)}`,
        emoji: ['🚀', '🧠', '📦', '🎨', '🛠️'][p % 5],
        status: ['idea', 'dev', 'ready'][p % 3],
        description: phrase(random, 12),
        createdAt,
        updatedAt: createdAt + 1000,
        ideas: projectIdeas,
      };
      copyChars += JSON.stringify(project).length;
      // Laid out as the program writes it: the project's row without pictures, one record per pictured idea.
      const transaction = db.transaction(['projects', 'pictures'], 'readwrite');
      const bare = Object.fromEntries(
        Object.entries(projectIdeas).map(([category, list]) => [
          category,
          list.map((idea) => (idea.images ? { ...idea, images: [] } : idea)),
        ]),
      );
      transaction.objectStore('projects').put({ uid, id, project: { ...project, ideas: bare } });
      for (const [category, list] of Object.entries(projectIdeas)) {
        for (const idea of list) {
          if (idea.images)
            transaction
              .objectStore('pictures')
              .put({ uid, projectId: id, category, ideaId: idea.id, images: idea.images });
        }
      }
      await done(transaction);
      order.push(id);
    }
    const transaction = db.transaction(['lists'], 'readwrite');
    transaction.objectStore('lists').put({ uid, order });
    await done(transaction);
    db.close();
    return {
      projects: order.length,
      ideas,
      pictures: sizes.length,
      pictureChars: { min: Math.min(...sizes), max: Math.max(...sizes), total: sizes.reduce((a, b) => a + b, 0) },
      copyChars,
      ms: performance.now() - started,
    };
  }

  // ---- start ----

  /** Waits for the first project card and the frame that draws it; fails when the sign-in screen shows instead. */
  function awaitCards(): Promise<StartTimes> {
    const count = () => document.querySelectorAll('.project-card').length;
    const signedOut = () => location.pathname === '/login';
    return new Promise((resolve, reject) => {
      const report = (late: boolean) => {
        const inDom = wall();
        void nextFrame().then(() => {
          const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
          resolve({
            late,
            cards: count(),
            timeOrigin: performance.timeOrigin,
            load: performance.timeOrigin + (navigation?.loadEventEnd ?? NaN),
            inDom,
            drawn: wall(),
          });
        });
      };
      const check = (late: boolean) => {
        if (count() > 0) report(late);
        else if (signedOut()) reject(new Error('the sign-in screen showed: the session was not restored'));
        else return false;
        return true;
      };
      if (check(true)) return;
      const observer = new MutationObserver(() => {
        if (check(false)) observer.disconnect();
      });
      observer.observe(document, { childList: true, subtree: true });
    });
  }

  // ---- saves ----

  interface Save {
    committed: number | null;
    visible: number | null;
  }

  let second: IDBDatabase | null = null;
  let benchUid = '';
  const saves: Save[] = [];
  /** Called whenever a save's state changes, so waiting costs no polling. */
  let onSaveChange: (() => void) | null = null;
  /** The program's outbox: its transactions not yet followed by a count, the last count, and when it was last found empty. */
  const outbox = { pending: 0, count: 0, emptyAt: 0, addedBytes: 0 };
  let onOutboxChange: (() => void) | null = null;
  const cloudQuiet = () => outbox.pending === 0 && outbox.count === 0;

  /**
   * Notes every read-write transaction the program opens on its records, when
   * it completes, and when a read of a second connection, queued behind it,
   * is answered. The program's own handlers are left as they are.
   */
  async function watchSaves(uid: string): Promise<void> {
    benchUid = uid;
    if (second) return;
    const connection = await openCopy();
    second = connection;
    const add = IDBObjectStore.prototype.add;
    IDBObjectStore.prototype.add = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      if (this.name === 'outbox') outbox.addedBytes += JSON.stringify(value).length;
      return add.call(this, value, key);
    };
    const original = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (
      this: IDBDatabase,
      names: string | string[],
      mode?: IDBTransactionMode,
      options?: IDBTransactionOptions,
    ): IDBTransaction {
      const transaction = original.call(this, names, mode, options);
      const stores = typeof names === 'string' ? [names] : names;
      if (this !== connection && mode === 'readwrite' && stores.includes('projects')) {
        const save: Save = { committed: null, visible: null };
        saves.push(save);
        transaction.addEventListener('complete', () => {
          save.committed = performance.now();
          onSaveChange?.();
        });
        // Read-only after read-write on the same store: answered once the write is in.
        const behind = original.call(connection, ['projects'], 'readonly').objectStore('projects').count();
        behind.onsuccess = () => {
          save.visible = performance.now();
          onSaveChange?.();
        };
      }
      if (this !== connection && mode === 'readwrite' && stores.includes('outbox')) {
        // The outbox is empty once the cloud has acknowledged every write: counted behind each of its transactions.
        outbox.pending++;
        const behind = original
          .call(connection, ['outbox'], 'readonly')
          .objectStore('outbox')
          .index('uid')
          .count(benchUid);
        behind.onsuccess = () => {
          outbox.pending--;
          outbox.count = behind.result;
          if (cloudQuiet()) outbox.emptyAt = performance.now();
          onOutboxChange?.();
        };
      }
      return transaction;
    } as typeof IDBDatabase.prototype.transaction;
  }

  interface StoredIdea {
    text: string;
    done: boolean;
  }

  /** The idea whose title starts with `prefix` in the stored record of `projectId`, read through the second connection. */
  async function storedIdea(projectId: string, prefix: string): Promise<StoredIdea | undefined> {
    if (!second) throw new Error('watchSaves first');
    const row = (await request(
      second.transaction(['projects'], 'readonly').objectStore('projects').get([benchUid, projectId]),
    )) as { project: { ideas: Record<string, StoredIdea[]> } } | undefined;
    return Object.values(row?.project.ideas ?? {})
      .flat()
      .find((idea) => idea.text.startsWith(prefix));
  }

  const settled = () => saves.every((save) => save.committed !== null && save.visible !== null);

  // ---- the project screen ----

  function currentProjectId(): string {
    const match = /^\/project\/([^/]+)/.exec(location.pathname);
    if (!match?.[1]) throw new Error(`not on a project screen: ${location.pathname}`);
    return decodeURIComponent(match[1]);
  }

  /** From the project list, opens the `index`th project; returns its id. */
  async function openProject(index: number): Promise<string> {
    if (location.pathname !== '/') {
      history.back();
      await until('the project list', () => location.pathname === '/');
    }
    await until(`project card ${index}`, () => document.querySelectorAll('.project-card').length > index);
    const card = document.querySelectorAll<HTMLElement>('.project-card .card-open')[index];
    card?.click();
    await until(
      'the idea list',
      () => location.pathname.startsWith('/project/') && document.querySelectorAll('.idea-card .idea-check').length > 0,
    );
    await nextFrame();
    return currentProjectId();
  }

  /** The card's title up to its first space: the idea's unique number. */
  function ideaKey(card: Element): string {
    return (card.querySelector('.idea-title')?.textContent ?? '').split(' ')[0] ?? '';
  }

  /** Resolves when every save from `from` on is visible through the second connection, or rejects after `limitMs`. */
  function savesVisible(from: number, limitMs: number): Promise<void> {
    const ready = () => saves.length > from && saves.slice(from).every((save) => save.visible !== null);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        onSaveChange = null;
        reject(new Error(`no save was visible within ${limitMs} ms`));
      }, limitMs);
      const check = () => {
        if (!ready()) return;
        clearTimeout(timer);
        onSaveChange = null;
        resolve();
      };
      onSaveChange = check;
      check();
    });
  }

  /**
   * Toggles the `index`th idea of the open list and times it in the page. It
   * does nothing else until the save is visible, so that the main thread's
   * CPU time over the call is the toggle's.
   */
  async function toggle(index: number): Promise<ToggleSample> {
    await until('earlier saves', settled);
    await until('the cloud\u2019s answer to earlier writes', cloudQuiet, 120_000);
    const projectId = currentProjectId();
    const card = document.querySelectorAll('.idea-card')[index];
    const check = card?.querySelector<HTMLElement>('.idea-check');
    if (!card || !check) throw new Error(`no idea card ${index}`);
    const key = ideaKey(card);
    const picture = card.textContent.includes('📷');
    const done = !check.classList.contains('done');
    const before = saves.length;
    const bytesBefore = outbox.addedBytes;
    const clicked = performance.now();
    check.click();
    await new Promise<void>((resolve) => queueMicrotask(resolve));
    const rendered = performance.now();
    const afterClick = await nextTask();
    await savesVisible(before, 10_000);
    const mine = saves.slice(before);
    return {
      picture,
      scriptMs: rendered - clicked,
      syncMs: afterClick - clicked,
      committedMs: Math.max(...mine.map((save) => save.committed ?? NaN)) - clicked,
      visibleMs: Math.max(...mine.map((save) => save.visible ?? NaN)) - clicked,
      saves: mine.length,
      sentBytes: outbox.addedBytes - bytesBefore,
      clickedAt: clicked,
      projectId,
      key,
      done,
    };
  }

  /**
   * Resolves when the outbox is empty again after the click at `since`: the
   * cloud has acknowledged the toggle's write. Milliseconds since the click.
   */
  function awaitCloud(since: number): Promise<number> {
    const limitMs = 120_000;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        onOutboxChange = null;
        reject(new Error(`the outbox was not empty within ${limitMs} ms`));
      }, limitMs);
      const check = () => {
        if (!cloudQuiet() || outbox.emptyAt < since) return;
        clearTimeout(timer);
        onOutboxChange = null;
        resolve(outbox.emptyAt - since);
      };
      onOutboxChange = check;
      check();
    });
  }

  /** Whether the toggled idea is drawn and stored in its new state. */
  async function verifyToggle(projectId: string, key: string, done: boolean): Promise<boolean> {
    const card = [...document.querySelectorAll('.idea-card')].find((candidate) => ideaKey(candidate) === key);
    const drawn = card?.querySelector('.idea-check')?.classList.contains('done') === done;
    const stored = await storedIdea(projectId, `${key} `);
    return drawn && stored?.done === done;
  }

  let heldRecord: { project: { ideas: Record<string, { id: string; images?: string[] }[]> } } | null = null;
  const SCRATCH_UID = 'bench-scratch';

  /** Reads a project's stored record with its ideas' pictures put back inline, to be written again by writeRecord. */
  async function holdRecord(projectId: string): Promise<number> {
    if (!second) throw new Error('watchSaves first');
    const transaction = second.transaction(['projects', 'pictures'], 'readonly');
    const row = (await request(transaction.objectStore('projects').get([benchUid, projectId]))) as typeof heldRecord;
    const pictures = (await request(
      transaction.objectStore('pictures').getAll(IDBKeyRange.bound([benchUid, projectId], [benchUid, projectId, []])),
    )) as {
      category: string;
      ideaId: string;
      images: string[];
    }[];
    if (!row) throw new Error(`no record ${projectId}`);
    for (const picture of pictures) {
      const idea = row.project.ideas[picture.category]?.find((candidate) => candidate.id === picture.ideaId);
      if (idea) idea.images = picture.images;
    }
    heldRecord = row;
    return JSON.stringify(row).length;
  }

  /**
   * Writes the held record with its pictures inline (the first version's
   * layout), or without them (the layout now), under a
   * scratch owner through the second connection, as one save of the program
   * does; resolves when the transaction is complete, with the milliseconds
   * since the put.
   */
  async function writeRecord(pictures: boolean): Promise<number> {
    if (!second || !heldRecord) throw new Error('holdRecord first');
    const ideas = Object.fromEntries(
      Object.entries(heldRecord.project.ideas).map(([category, list]) => [
        category,
        list.map(({ images, ...idea }) => (pictures && images ? { ...idea, images } : idea)),
      ]),
    );
    const value = { ...heldRecord, uid: SCRATCH_UID, project: { ...heldRecord.project, ideas } };
    const started = performance.now();
    const transaction = second.transaction(['projects'], 'readwrite');
    transaction.objectStore('projects').put(value);
    await done(transaction);
    return performance.now() - started;
  }

  /** Takes the scratch records out of the copy again. */
  async function dropScratch(): Promise<void> {
    if (!second) return;
    heldRecord = null;
    const transaction = second.transaction(['projects'], 'readwrite');
    transaction.objectStore('projects').delete(IDBKeyRange.bound([SCRATCH_UID, ''], [SCRATCH_UID, '\uffff']));
    await done(transaction);
  }

  /** Sets a React-controlled field as typing does. */
  function typeInto(field: HTMLInputElement, value: string): void {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    setter?.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }

  /**
   * `edits` edits spread evenly over the first `projects` projects, one after
   * another as fast as the page draws them: every other one a toggle, the rest
   * a word added to an idea's title through its detail pane and Save. Edits
   * made while a save is in flight go into the next one. Before the next
   * project, every save is awaited and a sample of edits is read back through
   * the second connection. With `change` false it is the same walk with
   * nothing changed: each detail pane opened and closed, no toggles.
   */
  async function edit(edits: number, projects: number, change = true): Promise<EditReport> {
    const started = performance.now();
    const savesBefore = saves.length;
    const report: EditReport = {
      edits: 0,
      toggles: 0,
      textEdits: 0,
      projects: 0,
      saves: 0,
      verified: 0,
      sampled: 0,
      ms: 0,
      unsettled: 0,
    };
    const perProject = Math.ceil(edits / projects);
    for (let p = 0; p < projects && report.edits < edits; p++) {
      const projectId = await openProject(p);
      report.projects++;
      let sample: { key: string; expect: (idea: StoredIdea) => boolean } | null = null;
      for (let e = 0; e < perProject && report.edits < edits; e++) {
        const cards = document.querySelectorAll('.idea-card');
        const card = cards[(e * 7 + p) % cards.length];
        if (!card) throw new Error('no idea cards');
        const key = ideaKey(card);
        if (!change) {
          if (e % 2 === 1) {
            card.querySelector<HTMLElement>('.card-open')?.click();
            await until(
              'the detail pane',
              () => document.querySelector('.detail-pane.open input.detail-input') !== null,
            );
            await nextFrame();
            document.querySelector<HTMLElement>('.detail-header .btn-icon')?.click();
          }
        } else if (e % 2 === 0) {
          const check = card.querySelector<HTMLElement>('.idea-check');
          const target = !check?.classList.contains('done');
          check?.click();
          sample = { key, expect: (idea) => idea.done === target };
          report.toggles++;
        } else {
          card.querySelector<HTMLElement>('.card-open')?.click();
          await until('the detail pane', () => document.querySelector('.detail-pane.open input.detail-input') !== null);
          const field = document.querySelector<HTMLInputElement>('.detail-pane.open input.detail-input');
          if (!field) throw new Error('no title field');
          const text = `${field.value} edited`;
          typeInto(field, text);
          await nextFrame();
          document.querySelector<HTMLElement>('.detail-footer .btn-accent')?.click();
          sample = { key, expect: (idea) => idea.text === text };
          report.textEdits++;
        }
        if (change) report.edits++;
        await nextFrame();
      }
      // Leave the detail pane closed, as a user who moves on does.
      document.querySelector<HTMLElement>('.detail-header .btn-icon')?.click();
      try {
        await until('the project\u2019s saves', settled);
      } catch {
        report.unsettled++;
      }
      if (sample && p % 5 === 0) {
        report.sampled++;
        const stored = await storedIdea(projectId, `${sample.key} `);
        if (stored && sample.expect(stored)) report.verified++;
      }
    }
    report.saves = saves.length - savesBefore;
    report.ms = performance.now() - started;
    return report;
  }

  /** Reads the user's whole list through a connection of our own: the raw cost of the copy's read. */
  async function readWholeCopy(uid: string): Promise<{ ms: number; rows: number }> {
    const db = await openCopy();
    const started = performance.now();
    const transaction = db.transaction(['projects', 'pictures'], 'readonly');
    const range = IDBKeyRange.bound([uid], [uid, []]);
    const [rows] = await Promise.all([
      request(transaction.objectStore('projects').getAll(range)),
      request(transaction.objectStore('pictures').getAll(range)),
    ]);
    const ms = performance.now() - started;
    db.close();
    return { ms, rows: rows.length };
  }

  const jobs = new Map<number, { done: boolean; value?: unknown; error?: string }>();
  let nextJob = 0;
  const bench: PageBench = {
    seed,
    awaitCards,
    watchSaves,
    openProject,
    toggle,
    awaitCloud,
    verifyToggle,
    idleFor: sleep,
    holdFrames,
    stillTransitions,
    holdRecord,
    writeRecord,
    dropScratch,
    releaseFrames,
    edit,
    readWholeCopy,
    // Work longer than WebDriver's script timeout runs as a job that is polled.
    startJob(name, args) {
      const id = ++nextJob;
      const state: { done: boolean; value?: unknown; error?: string } = { done: false };
      jobs.set(id, state);
      const run = bench[name] as (...params: unknown[]) => Promise<unknown>;
      run(...args).then(
        (value) => Object.assign(state, { done: true, value }),
        (error: unknown) =>
          Object.assign(state, {
            done: true,
            error: error instanceof Error ? (error.stack ?? error.message) : String(error),
          }),
      );
      return id;
    },
    job(id) {
      return jobs.get(id) ?? { done: true, error: `no job ${id}` };
    },
  };
  window.corvaneLocalCopyBench = bench;
}
