// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ideaPath, ideaWrite, projectPath, projectWrite } from '../../data/cloudWrites';
import type { Project } from '../../data/records';
import type { AuthUser } from '../../data/services';
import { CURRENT_UID_KEY, DATA_KEY, MIGRATED_KEY } from '../../data/storage';
import { makeTranslator } from '../../i18n';
import type { Stores } from '../../stores/createStores';
import { memoryStores, WithStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { signInAndLoad } from '../../stores/testing/session';
import { FakeResizeObserver, idea, openProjectScreen, project, SCREEN_USER } from '../project/testing/screen';
import { HomeScreen } from './HomeScreen';
import { refusedTargetLabel } from './RefusedWritesDialog';

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: 'Ada Lovelace' };
const DENIED = Object.assign(new Error('Missing or insufficient permissions.'), { code: 'permission-denied' });

const atlas = project('a', { name: 'Atlas', ideas: { features: [idea('b', 'Beta'), idea('k', 'Kappa')] } });
const comet = project('c', { name: 'Comet' });

let run: MemoryRun;
let stores: Stores;
/** Document paths whose writes the cloud refuses. */
let refusing: Set<string>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  run = memoryStores();
  stores = run.stores;
  refusing = new Set();
  run.documents.refuse = (path) => (refusing.has(path) ? DENIED : undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The list on this device and in the cloud alike, as after an earlier sync. */
async function seed(uid: string, projects: readonly Project[]): Promise<void> {
  run.storage.setItem(DATA_KEY, JSON.stringify(projects));
  run.storage.setItem(CURRENT_UID_KEY, uid);
  run.storage.setItem(MIGRATED_KEY, '1');
  for (const item of projects) {
    const write = projectWrite(uid, item, 1);
    await run.documents.setMerged(write.path, write.fields);
    for (const [category, ideas] of Object.entries(item.ideas))
      for (const each of ideas) {
        const ideaDoc = ideaWrite(uid, item.id, category as keyof Project['ideas'], each, 1);
        await run.documents.setMerged(ideaDoc.path, ideaDoc.fields);
      }
  }
}

/** Shows "/" signed in as Ada, with the sync engine merging the cloud in as the frame does. */
async function showHome(): Promise<void> {
  await seed(ADA.uid, [atlas, comet]);
  run.auth.restore(ADA);
  stores.sync.start();
  await signInAndLoad(stores);
  render(
    <WithStores stores={stores}>
      <HomeScreen />
    </WithStores>,
  );
  await act(() => vi.advanceTimersByTimeAsync(400));
}

const path = (...parts: string[]) => parts.join('/');
const atlasPath = () => path(...projectPath(ADA.uid, 'a'));
const cometPath = () => path(...projectPath(ADA.uid, 'c'));
const betaPath = () => path(...ideaPath(ADA.uid, 'a', 'b'));

const badge = () => document.querySelector<HTMLElement>('.sync-badge')!;
const refusedButton = () => document.querySelector<HTMLButtonElement>('button.sync-refused');
const dialog = () => screen.queryByRole('dialog');
const card = (name: string) => screen.getByText(name).closest<HTMLElement>('.project-card')!;
const cardNames = () => [...document.querySelectorAll('.project-card .card-name')].map((n) => n.textContent);
const stored = (id: string) => stores.projects.projects.find((item) => item.id === id);
const betaOf = (item: Project | undefined) => item?.ideas.features.find((each) => each.id === 'b');
const items = () =>
  [...dialog()!.querySelectorAll('.refused-item')].map((item) => [
    item.querySelector('.refused-what')?.textContent,
    item.querySelector('.refused-reason')?.textContent,
  ]);

/** Refuses the writes of `document`, and waits until the change made by `change` is shown refused. */
async function refuseChange(document: string, change: () => void): Promise<void> {
  refusing.add(document);
  act(change);
  await vi.waitFor(() => expect(stores.outbox.getSnapshot().refused.size).toBe(1));
}

/** A change the cloud refuses: how it is made, where it is settled, and what each way out leaves. */
interface Case {
  name: string;
  document: () => string;
  change: () => void;
  /** The label in the list of refused changes. */
  label: string;
  /** Settles from the card when it names it; from the list otherwise. */
  cardName?: string;
  /** What the change left in the cloud once sent. */
  sent: (cloud: Record<string, unknown> | undefined) => boolean;
  /** What the list shows once the change is given up: the cloud's version. */
  kept: () => boolean;
}

const CASES: Case[] = [
  {
    name: 'a renamed project, on its card',
    document: atlasPath,
    change: () => stores.projects.updateProject('a', { name: 'Atlas renamed' }),
    label: 'Project “Atlas renamed”',
    cardName: 'Atlas renamed',
    sent: (cloud) => cloud?.name === 'Atlas renamed',
    kept: () => stored('a')?.name === 'Atlas' && cardNames().includes('Atlas'),
  },
  {
    name: 'a ticked idea, whose card is on another screen',
    document: betaPath,
    change: () => stores.projects.toggleIdea('a', 'features', 'b'),
    label: 'Idea “Beta” in “Atlas”',
    sent: (cloud) => cloud?.done === true,
    kept: () => betaOf(stored('a'))?.done === false,
  },
  {
    name: 'a deleted project',
    document: cometPath,
    change: () => stores.projects.deleteProject('c'),
    label: 'A deleted project',
    sent: (cloud) => typeof cloud?.deletedAt === 'number',
    kept: () => cardNames().includes('Comet'),
  },
  {
    name: 'a deleted idea',
    document: betaPath,
    change: () => stores.projects.deleteIdea('a', 'features', 'b'),
    label: 'A deleted idea in “Atlas”',
    sent: (cloud) => typeof cloud?.deletedAt === 'number',
    kept: () => betaOf(stored('a'))?.text === 'Beta',
  },
];

describe('a change the cloud refused, settled where it is shown', () => {
  it.each(CASES.flatMap((each) => (['Retry', 'Discard'] as const).map((action) => [action, each.name, each] as const)))(
    '%s: %s',
    async (action, _name, { document, change, label, cardName, sent, kept }) => {
      await showHome();
      const before = structuredClone(run.documents.get(document()));
      await refuseChange(document(), change);
      expect(refusedButton()?.textContent).toBe('\u26a0 Refused by the cloud: 1');

      if (cardName) {
        expect(card(cardName).querySelector('.idea-refused')?.textContent).toBe(
          '\u26a0 Not saved to the cloud Retry Discard',
        );
      } else {
        fireEvent.click(refusedButton()!);
        expect(items()).toEqual([[label, 'The cloud said: Missing or insufficient permissions.']]);
      }
      refusing.clear();
      const writes = run.documents.writes.length;
      const where = cardName ? card(cardName) : dialog()!;
      fireEvent.click(within(where).getByRole('button', { name: action }));
      await act(() => vi.advanceTimersByTimeAsync(400));

      expect(stores.outbox.getSnapshot().refused.size).toBe(0);
      expect(refusedButton()).toBeNull();
      if (action === 'Retry') {
        expect(sent(run.documents.get(document()))).toBe(true);
      } else {
        expect(run.documents.writes.length).toBe(writes);
        expect(run.documents.get(document())).toEqual(before);
        expect(kept()).toBe(true);
      }
      if (!cardName) expect(within(dialog()!).getByRole('status').textContent).toBe('Nothing is left to settle.');
    },
  );

  it('takes a discarded change off the device: a restart sends nothing of it', async () => {
    await showHome();
    await refuseChange(atlasPath(), () => stores.projects.updateProject('a', { name: 'Atlas renamed' }));
    fireEvent.click(within(card('Atlas renamed')).getByRole('button', { name: 'Discard' }));
    await act(() => vi.advanceTimersByTimeAsync(400));
    cleanup();
    refusing.clear();
    const writes = run.documents.writes.length;

    const next = memoryStores({ documents: run.documents, storage: run.storage, indexedDB: run.indexedDB });
    next.auth.restore(ADA);
    next.stores.sync.start();
    await signInAndLoad(next.stores);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(run.documents.writes.slice(writes)).toEqual([]);
    expect(next.stores.projects.projects.find((item) => item.id === 'a')?.name).toBe('Atlas');
  });
});

describe('the sync badge with refused changes', () => {
  it('counts only what can still be sent, and no longer says every change is in the cloud', async () => {
    await showHome();
    expect([badge().textContent, badge().title]).toEqual(['Synced', 'Every change is in the cloud']);
    await refuseChange(atlasPath(), () => stores.projects.updateProject('a', { name: 'Atlas renamed' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect([badge().textContent, badge().getAttribute('title')]).toEqual(['Synced', null]);

    run.documents.setOffline(true);
    act(() => stores.projects.updateProject('c', { name: 'Comet renamed' }));
    await vi.waitFor(() => expect(badge().title).toBe('Changes not yet sent to the cloud: 1'));
    expect(refusedButton()?.textContent).toBe('\u26a0 Refused by the cloud: 1');

    run.documents.setOffline(false);
    await vi.waitFor(() => expect(run.documents.get(cometPath())?.name).toBe('Comet renamed'));
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect([badge().textContent, badge().getAttribute('title')]).toEqual(['Synced', null]);
  });

  it('lists every refusal in the order refused, by the names the list still has', async () => {
    await showHome();
    refusing.add(atlasPath()).add(betaPath()).add(cometPath());
    act(() => {
      stores.projects.updateProject('a', { status: 'ready' });
      stores.projects.toggleIdea('a', 'features', 'b');
      stores.projects.deleteProject('c');
    });
    await vi.waitFor(() => expect(stores.outbox.getSnapshot().refused.size).toBe(3));
    expect(refusedButton()?.textContent).toBe('\u26a0 Refused by the cloud: 3');
    fireEvent.click(refusedButton()!);
    expect(items().map(([what]) => what)).toEqual(['Project “Atlas”', 'Idea “Beta” in “Atlas”', 'A deleted project']);
  });
});

describe('the list of refused changes, from the keyboard', () => {
  async function openList(refusals: number) {
    await showHome();
    const paths = [atlasPath(), cometPath()].slice(0, refusals);
    for (const each of paths) refusing.add(each);
    act(() => {
      stores.projects.updateProject('a', { status: 'ready' });
      if (refusals > 1) stores.projects.updateProject('c', { status: 'ready' });
    });
    await vi.waitFor(() => expect(stores.outbox.getSnapshot().refused.size).toBe(refusals));
    refusedButton()!.focus();
    fireEvent.click(refusedButton()!);
  }

  it('is a modal dialog named by its title, which takes the focus and gives it back on Escape', async () => {
    await openList(1);
    expect(refusedButton()!.getAttribute('aria-haspopup')).toBe('dialog');
    const shown = screen.getByRole('dialog', { name: 'Changes the cloud refused' });
    expect(shown.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(within(shown).getByRole('button', { name: 'Retry' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(refusedButton());
    expect(stores.outbox.getSnapshot().refused.size).toBe(1);
  });

  it('describes each button by what it is about, and Discard also by what it keeps', async () => {
    await openList(1);
    const description = (button: HTMLElement) =>
      button
        .getAttribute('aria-describedby')!
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent);
    const inDialog = within(dialog()!);
    expect(description(inDialog.getByRole('button', { name: 'Retry' }))).toEqual(['Project “Atlas”']);
    expect(description(inDialog.getByRole('button', { name: 'Discard' }))).toEqual([
      'Project “Atlas”',
      "Give up this change: the cloud's version is kept",
    ]);
  });

  it('moves the focus to the next change once one is settled, to Close after the last, then to the heading', async () => {
    await openList(2);
    refusing.clear();
    const buttons = () => within(dialog()!).getAllByRole('button');
    fireEvent.click(buttons()[1]!);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(items().map(([what]) => what)).toEqual(['Project “Comet”']);
    expect(document.activeElement).toBe(buttons()[0]);

    fireEvent.click(document.activeElement!);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(refusedButton()).toBeNull();
    expect(document.activeElement).toBe(within(dialog()!).getByRole('button', { name: 'Close' }));
    fireEvent.click(document.activeElement!);
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 1 }));
  });
});

describe('an idea card the cloud refused', () => {
  it.each([
    ['Retry', true, true],
    ['Discard', false, false],
  ])('%s leaves the idea ticked here %s and in the cloud %s', async (action, here, inCloud) => {
    vi.stubGlobal('ResizeObserver', FakeResizeObserver);
    await seed(SCREEN_USER.uid, [atlas]);
    run.auth.restore(SCREEN_USER);
    stores.sync.start();
    await openProjectScreen(null, 'a', { run });
    await act(() => vi.advanceTimersByTimeAsync(400));
    const document_ = path(...ideaPath(SCREEN_USER.uid, 'a', 'b'));
    await refuseChange(document_, () => stores.projects.toggleIdea('a', 'features', 'b'));
    const ideaCard = () => screen.getByText('Beta').closest<HTMLElement>('.idea-card')!;
    expect(ideaCard().querySelector('.idea-refused')?.textContent).toBe('\u26a0 Not saved to the cloud Retry Discard');
    refusing.clear();

    const pressed = within(ideaCard()).getByRole('button', { name: action });
    pressed.focus();
    fireEvent.click(pressed);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(ideaCard().querySelector('.idea-refused')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Beta' }));
    expect(betaOf(stores.projects.projects[0])?.done).toBe(here);
    expect(run.documents.get(document_)?.done).toBe(inCloud);
  });
});

describe('refusedTargetLabel', () => {
  const t = makeTranslator('en');
  const untitled = project('u', { name: 'Unnamed things', ideas: { notes: [idea('x', '')] } });
  it.each([
    ['a', 'Project “Atlas”'],
    ['gone', 'A deleted project'],
    ['a/k', 'Idea “Kappa” in “Atlas”'],
    ['u/x', 'Idea “Untitled idea” in “Unnamed things”'],
    ['a/gone', 'A deleted idea in “Atlas”'],
    ['gone/b', 'A deleted idea'],
  ])('names %s as %s', (target, label) => {
    expect(refusedTargetLabel(t, target, [atlas, untitled])).toBe(label);
  });
});
