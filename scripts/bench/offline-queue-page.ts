// The page side of offline-queue.bench.ts: what it runs inside the program's
// web view through WebDriver. `installOfflineQueuePage` is sent as its source
// text, so it and everything it uses live inside it; it puts its tools on
// window.corvaneOfflineQueueBench.

/** An idea as the project screen shows it, by its key (the title up to its first space). */
export interface ShownIdea {
  key: string;
  text: string;
  done: boolean;
}

export interface ChangeReport {
  toggles: number;
  titleEdits: number;
  ms: number;
  /** Every idea as the changes left it, by the benchmark's own account of what it clicked. */
  expected: ShownIdea[];
  /** Ideas drawn otherwise than `expected` once the changes were made. */
  drawnOtherwise: number;
}

/** The sync badge at one moment, in wall-clock milliseconds. */
export interface BadgeReading {
  at: number;
  label: string | null;
  title: string | null;
}

export interface BadgeRecord {
  /** Every change of the badge, as a mutation observer saw it. */
  changes: BadgeReading[];
  /** The badge every 100 ms. */
  samples: BadgeReading[];
}

export interface OfflineQueuePage {
  addIdeas(count: number): Promise<number>;
  change(round: number, changes: number, toggled: number): Promise<ChangeReport>;
  watchBadge(): void;
  badge(): BadgeReading;
  stopBadge(): BadgeRecord;
}

declare global {
  interface Window {
    corvaneOfflineQueueBench?: OfflineQueuePage;
  }
}

export function installOfflineQueuePage(): void {
  if (window.corvaneOfflineQueueBench) return;

  const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  async function until(what: string, ready: () => boolean, limitMs = 10_000): Promise<void> {
    const deadline = performance.now() + limitMs;
    while (!ready()) {
      if (performance.now() > deadline) throw new Error(`timed out after ${limitMs} ms waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }

  /** Sets a React-controlled field as typing does. */
  function typeInto(field: HTMLInputElement, value: string): void {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }

  const keyOf = (text: string) => text.split(' ')[0] ?? '';

  function shown(): ShownIdea[] {
    return [...document.querySelectorAll('.idea-card')].map((card) => {
      const text = card.querySelector('.idea-title')?.textContent ?? '';
      return { key: keyOf(text), text, done: card.querySelector('.idea-check')?.classList.contains('done') === true };
    });
  }

  function cardOf(key: string): Element {
    const card = [...document.querySelectorAll('.idea-card')].find(
      (candidate) => keyOf(candidate.querySelector('.idea-title')?.textContent ?? '') === key,
    );
    if (!card) throw new Error(`no idea card ${key}`);
    return card;
  }

  /** Adds `count` ideas through the quick input, titled "01 …", "02 …"; resolves with the milliseconds it took. */
  async function addIdeas(count: number): Promise<number> {
    const started = performance.now();
    const input = document.querySelector<HTMLInputElement>('.capsule-input');
    if (!input) throw new Error('no quick input');
    for (let i = 1; i <= count; i++) {
      const text = `${String(i).padStart(2, '0')} Offline idea`;
      typeInto(input, text);
      // The form submits the text it last drew.
      await nextFrame();
      document.querySelector<HTMLElement>('.capsule-send')?.click();
      await until(`idea ${text}`, () => shown().some((idea) => idea.text === text));
    }
    return performance.now() - started;
  }

  /**
   * `changes` changes one after another, as fast as the page takes them: every tenth a new title
   * through the detail pane and Save, the others a click on a check box. The
   * toggles go round the first `toggled` ideas, so that with fewer than all
   * of them the counts per idea differ and the ideas end in both states.
   */
  async function change(round: number, changes: number, toggled: number): Promise<ChangeReport> {
    // The list draws its first screenful, then the rest: wait for every idea of the tab.
    const count = () => Number(document.querySelector('.tab-btn.active .tab-count')?.textContent ?? NaN);
    await until('every idea drawn', () => shown().length === count());
    const started = performance.now();
    const expected = new Map(shown().map((idea) => [idea.key, idea]));
    const keys = [...expected.keys()].sort();
    let toggles = 0;
    let titleEdits = 0;
    for (let k = 0; k < changes; k++) {
      if (k % 10 === 5) {
        const key = keys[titleEdits % keys.length] ?? '';
        const text = `${key} edited in round ${round}`;
        (cardOf(key) as HTMLElement).click();
        await until(
          'the detail pane',
          () =>
            document.querySelector<HTMLInputElement>('.detail-pane.open input.detail-input')?.value ===
            expected.get(key)?.text,
        );
        const field = document.querySelector<HTMLInputElement>('.detail-pane.open input.detail-input');
        if (!field) throw new Error('no title field');
        typeInto(field, text);
        await nextFrame();
        document.querySelector<HTMLElement>('.detail-footer .btn-accent')?.click();
        await until(`the title ${text}`, () => cardOf(key).querySelector('.idea-title')?.textContent === text);
        document.querySelector<HTMLElement>('.detail-header .btn-icon')?.click();
        await until('the detail pane to close', () => document.querySelector('.detail-pane.open') === null);
        const before = expected.get(key);
        expected.set(key, { key, text, done: before?.done ?? false });
        titleEdits++;
      } else {
        const key = keys[toggles % Math.min(toggled, keys.length)] ?? '';
        const check = cardOf(key).querySelector<HTMLElement>('.idea-check');
        if (!check) throw new Error(`no check box on ${key}`);
        const done = !check.classList.contains('done');
        check.click();
        const before = expected.get(key);
        expected.set(key, { key, text: before?.text ?? '', done });
        toggles++;
      }
      // A click's change is in the page before the next task (React renders
      // discrete events at once); only the detail pane needs frames.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    const ms = performance.now() - started;
    await nextFrame();
    const drawn = new Map(shown().map((idea) => [idea.key, idea]));
    const drawnOtherwise = [...expected.values()].filter(
      (idea) => drawn.get(idea.key)?.done !== idea.done || drawn.get(idea.key)?.text !== idea.text,
    ).length;
    return { toggles, titleEdits, ms, expected: [...expected.values()], drawnOtherwise };
  }

  function badge(): BadgeReading {
    const element = document.querySelector('.sync-badge');
    return { at: Date.now(), label: element?.textContent ?? null, title: element?.getAttribute('title') ?? null };
  }

  let recording: { record: BadgeRecord; observer: MutationObserver; timer: ReturnType<typeof setInterval> } | null =
    null;

  /** Records the badge from now on: each change as it happens, and a reading every 100 ms. */
  function watchBadge(): void {
    if (recording) stopBadge();
    const element = document.querySelector('.sync-badge');
    if (!element) throw new Error('no sync badge: not on the project list');
    const record: BadgeRecord = { changes: [badge()], samples: [badge()] };
    const observer = new MutationObserver(() => {
      const now = badge();
      const last = record.changes.at(-1);
      if (last === undefined || now.label !== last.label || now.title !== last.title) record.changes.push(now);
    });
    observer.observe(element, {
      attributes: true,
      attributeFilter: ['title'],
      childList: true,
      characterData: true,
      subtree: true,
    });
    const timer = setInterval(() => record.samples.push(badge()), 100);
    recording = { record, observer, timer };
  }

  function stopBadge(): BadgeRecord {
    if (!recording) throw new Error('the badge is not being recorded');
    const { record, observer, timer } = recording;
    observer.disconnect();
    clearInterval(timer);
    recording = null;
    record.samples.push(badge());
    return record;
  }

  window.corvaneOfflineQueueBench = { addIdeas, change, watchBadge, badge, stopBadge };
}
