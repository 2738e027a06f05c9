// Edits run by the page itself through the real screens (clicks on their
// buttons, text set as typing sets it), faster than WebDriver could send them
// one by one; with a record of which edits' effects the screens have drawn and
// which the local copy has committed, a reading of every project the screens
// show, and a watch over every name they show. Also the cloud's list read in
// the same terms, so that screens, model and cloud compare.
import type { WebDriverSession } from './webdriver';
import type { CloudDocument } from './desktop-app';

export type EditStep =
  | { kind: 'add-project'; name: string }
  | { kind: 'rename-project'; project: string; to: string }
  | { kind: 'delete-project'; project: string }
  | { kind: 'add-idea'; project: string; title: string }
  | { kind: 'toggle-idea'; project: string; title: string; done: boolean }
  | { kind: 'rename-idea'; project: string; title: string; to: string }
  | { kind: 'delete-idea'; project: string; title: string }
  /** `pictures`: how many the idea holds once this one is added. */
  | { kind: 'add-picture'; project: string; title: string; pictures: number };

export type EditKind = EditStep['kind'];

/** A step and the pause before it, in milliseconds. */
export interface TimedStep {
  step: EditStep;
  pauseMs: number;
}

/** How far the page's edits had got when it was asked. */
export interface EditProgress {
  /** Steps begun: the ones whose effect may be stored. */
  started: number;
  /** Steps whose effect the screens had drawn. */
  drawn: number;
  finished: boolean;
  error: string | null;
  /** Drawn steps whose change the local copy had committed, counted from the first. */
  stored: number;
  /** For each drawn step, from its drawing to the commit of its change; null when not committed yet. */
  storedAfterMs: (number | null)[];
  /** How long each write transaction of the local copy still open had been open, in milliseconds. */
  openSaves: number[];
  /** The page's console errors and warnings (see launch). */
  consoleLog: string[];
}

/** One idea as a card shows it. */
export interface ShownIdea {
  title: string;
  done: boolean;
  pictures: number;
}

/** One project with the ideas of its first category. */
export interface ShownProject {
  name: string;
  ideas: ShownIdea[];
}

interface PageApi {
  run(steps: readonly TimedStep[]): void;
  progressAt(drawn: number, delayMs: number): Promise<EditProgress>;
  read(): Promise<ShownProject[]>;
  seen(): string[];
}

/**
 * Installs window.__edits in the page. It runs in the page, sent as its source
 * text: it may use nothing from outside its own body.
 */
function installPageEdits(pictureBase64: string): void {
  const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

  /** Resolves with the probe's first truthy value, checked at every change of the page and every 50 ms. */
  const until = <T>(what: string, probe: () => T | null | undefined | false, limitMs = 15_000): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const observer = new MutationObserver(() => check());
      const poll = setInterval(() => check(), 50);
      const limit = setTimeout(() => {
        finish();
        reject(new Error(`timed out after ${limitMs} ms waiting for ${what} (at ${location.pathname})`));
      }, limitMs);
      function finish() {
        observer.disconnect();
        clearInterval(poll);
        clearTimeout(limit);
      }
      function check(): boolean {
        try {
          const value = probe();
          if (!value) return false;
          finish();
          resolve(value);
        } catch (error) {
          finish();
          reject(error instanceof Error ? error : new Error(String(error)));
        }
        return true;
      }
      if (!check())
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });

  /** Two frames and a task: the screens' second pass (the rest of a long list) has been drawn. */
  const settle = () =>
    new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))));

  const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
  const one = (selector: string) => document.querySelector<HTMLElement>(selector);
  const click = (element: HTMLElement | null | undefined, what: string) => {
    if (!element) throw new Error(`nothing to click: ${what}`);
    element.click();
  };
  /** Sets a field's text as typing does: through the element's own setter, then an input event for React. */
  const type = (field: HTMLElement | null, text: string, what: string) => {
    if (!(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement))
      throw new Error(`no field: ${what}`);
    const prototype = field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };

  const heading = () => one('h1')?.textContent;
  const onHome = () =>
    location.pathname === '/' &&
    !!one('.project-grid') &&
    !all('.text-muted').some((paragraph) => paragraph.textContent === 'Loading…');
  const card = (name: string) => all('.project-card').find((c) => c.querySelector('.card-name')?.textContent === name);
  const onProject = (name: string) =>
    location.pathname.startsWith('/project/') && heading() === name && !!one('.capsule-input');
  const ideaCard = (title: string) =>
    all('.idea-card').find((c) => c.querySelector('.idea-title')?.textContent === title);
  const pictureCount = (ideaElement: HTMLElement) => {
    const mark = [...ideaElement.querySelectorAll('.idea-preview')]
      .map((p) => p.textContent)
      .find((text) => text.startsWith('📷'));
    return mark ? Number(mark.slice('📷 '.length)) : 0;
  };

  async function goHome(): Promise<void> {
    if (location.pathname.startsWith('/project/')) click(one('.header-left .btn-ghost'), 'Back');
    await until('the project list', onHome);
  }

  async function openProject(name: string): Promise<void> {
    if (onProject(name)) return;
    await goHome();
    const found = await until(`the card of ${name}`, () => card(name));
    click(found.querySelector<HTMLElement>('.card-open'), `open ${name}`);
    await until(`the screen of ${name}`, () => onProject(name));
  }

  async function openIdea(title: string): Promise<HTMLInputElement> {
    const found = await until(`the card of ${title}`, () => ideaCard(title));
    click(found.querySelector<HTMLElement>('.card-open'), `open ${title}`);
    return until(`the detail of ${title}`, () => {
      const field = document.querySelector<HTMLInputElement>('.detail-pane.open input.detail-input');
      return field?.value === title && field;
    });
  }

  async function closePane(): Promise<void> {
    click(one('.detail-header .btn-icon'), 'close the detail');
    await until('the detail to close', () => !one('.detail-pane.open'));
  }

  function pictureFile(): File {
    const bytes = Uint8Array.from(atob(pictureBase64), (c) => c.charCodeAt(0));
    return new File([bytes], 'picture.png', { type: 'image/png' });
  }

  /**
   * Performs one step: calls `acted` just before the click that changes the
   * list, `drawn` once its effect is on the screen, then puts the screen back
   * as it was.
   */
  async function perform(step: EditStep, { acted, drawn }: { acted: () => void; drawn: () => void }): Promise<void> {
    switch (step.kind) {
      case 'add-project': {
        await goHome();
        click(one('.page-top > .btn-accent'), 'New Project');
        type(await until('the new project dialog', () => one('.modal-form input.auth-input')), step.name, 'name');
        acted();
        click(one('.modal-form button[type=submit]'), 'Create');
        await until(`the screen of ${step.name}`, () => onProject(step.name));
        drawn();
        return;
      }
      case 'rename-project': {
        await openProject(step.project);
        click(one('.header-right .btn-ghost'), 'Edit');
        type(await until('the edit dialog', () => one('.modal-form input.auth-input')), step.to, 'name');
        acted();
        click(one('.modal-actions .btn-accent'), 'Save');
        await until(`the heading ${step.to}`, () => heading() === step.to && !one('.modal-form'));
        drawn();
        return;
      }
      case 'delete-project': {
        await goHome();
        acted();
        click(card(step.project)?.querySelector<HTMLElement>('.btn-delete'), `delete ${step.project}`);
        await until(`${step.project} to go`, () => !card(step.project));
        drawn();
        return;
      }
      case 'add-idea': {
        await openProject(step.project);
        type(one('.capsule-input'), step.title, 'quick input');
        acted();
        click(one('.capsule-send'), 'add');
        await until(`the card of ${step.title}`, () => ideaCard(step.title));
        drawn();
        return;
      }
      case 'toggle-idea': {
        await openProject(step.project);
        acted();
        click(ideaCard(step.title)?.querySelector<HTMLElement>('.idea-check'), `tick ${step.title}`);
        await until(
          `${step.title} ${step.done ? 'done' : 'not done'}`,
          () => ideaCard(step.title)?.classList.contains('done') === step.done,
        );
        drawn();
        return;
      }
      case 'rename-idea': {
        await openProject(step.project);
        type(await openIdea(step.title), step.to, 'title');
        acted();
        click(one('.detail-footer .btn-accent'), 'Save');
        await until(`the card of ${step.to}`, () => !!ideaCard(step.to) && !ideaCard(step.title));
        drawn();
        await closePane();
        return;
      }
      case 'delete-idea': {
        await openProject(step.project);
        acted();
        click(ideaCard(step.title)?.querySelector<HTMLElement>('.idea-card-del'), `delete ${step.title}`);
        await until(`${step.title} to go`, () => !ideaCard(step.title));
        drawn();
        return;
      }
      case 'add-picture': {
        await openProject(step.project);
        await openIdea(step.title);
        const input = one('.detail-pane input[type=file]');
        if (!(input instanceof HTMLInputElement)) throw new Error('no picture input');
        const files = new DataTransfer();
        files.items.add(pictureFile());
        input.files = files.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
        const added = await until(
          'the picture in the detail',
          () =>
            all('.detail-pane .photo-thumb').length === step.pictures || one('.detail-pane [role=alert]')?.textContent,
        );
        if (typeof added === 'string') throw new Error(`the picture was refused: ${added}`);
        acted();
        click(one('.detail-footer .btn-accent'), 'Save');
        await until(`📷 ${step.pictures} on ${step.title}`, () => {
          const found = ideaCard(step.title);
          return !!found && pictureCount(found) === step.pictures;
        });
        drawn();
        await closePane();
        return;
      }
    }
  }

  // The program's writes to its list, watched from outside: an edit is stored
  // once a write transaction over the projects begun after its click has
  // committed (the outbox's own transactions hold no change of the list).
  const saves: { begun: number; committed: number | null }[] = [];
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (this: IDBDatabase, ...args: Parameters<IDBDatabase['transaction']>) {
    const opened = transaction.apply(this, args);
    const stores = typeof args[0] === 'string' ? [args[0]] : [...args[0]];
    if (this.name === 'corvane' && args[1] === 'readwrite' && stores.includes('projects')) {
      const save: { begun: number; committed: number | null } = { begun: performance.now(), committed: null };
      saves.push(save);
      opened.addEventListener('complete', () => (save.committed = performance.now()));
    }
    return opened;
  };
  const actedAt: number[] = [];
  const drawnAt: number[] = [];
  const storedAt = (index: number) =>
    saves
      .filter((save) => save.begun > actedAt[index]! && save.committed !== null)
      .reduce<number | null>(
        (first, save) => (first === null ? save.committed : Math.min(first, save.committed!)),
        null,
      );

  const progress: Omit<EditProgress, 'consoleLog' | 'stored' | 'storedAfterMs' | 'openSaves'> = {
    started: 0,
    drawn: 0,
    finished: false,
    error: null,
  };
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };

  const seen = new Set<string>();
  const note = () => {
    for (const element of document.querySelectorAll('.card-name, .idea-title, h1')) seen.add(element.textContent);
  };
  const watch = new MutationObserver(note);
  note();
  watch.observe(document.body, { subtree: true, childList: true, characterData: true });

  const api: PageApi = {
    run(steps) {
      watch.disconnect();
      void (async () => {
        for (const [index, { step, pauseMs }] of steps.entries()) {
          await sleep(pauseMs);
          progress.started = index + 1;
          try {
            await perform(step, {
              acted: () => (actedAt[index] = performance.now()),
              drawn: () => {
                drawnAt[index] = performance.now();
                progress.drawn = index + 1;
                changed();
              },
            });
          } catch (error) {
            progress.error = `step ${index + 1} (${step.kind}): ${error instanceof Error ? error.message : String(error)}`;
            changed();
            return;
          }
        }
        progress.finished = true;
        changed();
      })();
    },
    progressAt(drawn, delayMs) {
      const log = (window as unknown as { __consoleLog?: string[] }).__consoleLog ?? [];
      return new Promise((resolve) => {
        const report = () => {
          const now = performance.now();
          const storedAfterMs = drawnAt.map((at, index) => {
            const stored = storedAt(index);
            return stored === null ? null : Math.round(stored - at);
          });
          const open = saves.filter((save) => save.committed === null).map((save) => Math.round(now - save.begun));
          const firstUnstored = storedAfterMs.indexOf(null);
          resolve({
            ...progress,
            stored: firstUnstored < 0 ? storedAfterMs.length : firstUnstored,
            storedAfterMs,
            openSaves: open,
            consoleLog: [...log],
          });
        };
        const reached = () => progress.drawn >= drawn || progress.finished || progress.error !== null;
        const go = () => {
          if (delayMs === 0) report();
          else setTimeout(report, delayMs);
        };
        if (reached()) {
          go();
          return;
        }
        const listener = () => {
          if (!reached()) return;
          listeners.delete(listener);
          go();
        };
        listeners.add(listener);
      });
    },
    async read() {
      await goHome();
      await settle();
      const names = all('.card-name').map((name) => name.textContent);
      const projects: ShownProject[] = [];
      for (const name of names) {
        await openProject(name);
        await settle();
        projects.push({
          name,
          ideas: all('.idea-card').map((c) => ({
            title: c.querySelector('.idea-title')?.textContent ?? '',
            done: c.classList.contains('done'),
            pictures: pictureCount(c),
          })),
        });
      }
      await goHome();
      return projects;
    },
    seen: () => [...seen],
  };
  (window as unknown as { __edits: PageApi }).__edits = api;
}

/** Installs the page's edit runner and starts watching the names the screens show. */
export async function installEdits(session: WebDriverSession, picture: Buffer): Promise<void> {
  await session.execute(`(${installPageEdits.toString()})(arguments[0]);`, picture.toString('base64'));
}

/** Starts the steps in the page; they run on their own from there. */
export async function startEdits(session: WebDriverSession, steps: readonly TimedStep[]): Promise<void> {
  await session.execute('window.__edits.run(arguments[0]);', steps);
}

/** Waits until `drawn` steps have been drawn (or the run ended), then `delayMs` more, and returns the progress then. */
export function progressAt(session: WebDriverSession, drawn: number, delayMs: number): Promise<EditProgress> {
  return session.executeAsync<EditProgress>(
    `const done = arguments[arguments.length - 1];
     window.__edits.progressAt(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));`,
    drawn,
    delayMs,
  );
}

/** Every project the screens show, opened one by one, with its ideas; ends on the project list. */
export async function readScreens(session: WebDriverSession): Promise<ShownProject[]> {
  const result = await session.executeAsync<ShownProject[] | { error: string }>(
    `const done = arguments[arguments.length - 1];
     window.__edits.read().then(done, (error) => done({ error: String(error) }));`,
  );
  if (!Array.isArray(result)) throw new Error(`the screens could not be read: ${result.error}`);
  return result;
}

/** Every project name, idea title and heading the screens have shown since installEdits, until the edits started. */
export function seenNames(session: WebDriverSession): Promise<string[]> {
  return session.execute<string[]>('return window.__edits.seen();');
}

// ---- the model ----

/** A list in a form that compares: projects by name, their ideas by title. */
export function normalised(projects: readonly ShownProject[]): ShownProject[] {
  return [...projects]
    .map((project) => ({
      name: project.name,
      // Built afresh: the page's objects reach here with their keys in any order.
      ideas: project.ideas
        .map(({ title, done, pictures }) => ({ title, done, pictures }))
        .sort((a, b) => a.title.localeCompare(b.title)),
    }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

/** A list in one line: `Project[Idea ✓ 📷2, Other]`. */
export function listText(projects: readonly ShownProject[]): string {
  if (projects.length === 0) return '(no projects)';
  return normalised(projects)
    .map(
      (project) =>
        `${project.name}[${project.ideas
          .map((idea) => `${idea.title}${idea.done ? ' ✓' : ''}${idea.pictures > 0 ? ` 📷${idea.pictures}` : ''}`)
          .join(', ')}]`,
    )
    .join(' ');
}

export const sameList = (a: readonly ShownProject[], b: readonly ShownProject[]) =>
  JSON.stringify(normalised(a)) === JSON.stringify(normalised(b));

/**
 * The live projects of a cloud tree with the live ideas under each, as the
 * screens would show them. Ideas under a deleted project are gone with it.
 */
export function cloudList(projects: readonly CloudDocument[], ideas: readonly CloudDocument[]): ShownProject[] {
  return projects.map((project) => ({
    name: String(project.fields.name),
    ideas: ideas
      .filter((idea) => idea.path.startsWith(`${project.path}/ideas/`))
      .map((idea) => ({
        title: String(idea.fields.text),
        done: idea.fields.done === true,
        pictures: Array.isArray(idea.fields.images) ? idea.fields.images.length : 0,
      })),
  }));
}
