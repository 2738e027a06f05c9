// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Link, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { emptyIdeas, type Idea, type Project, type ProjectStatus } from '../../data/records';
import type { AuthUser } from '../../data/services';
import { CURRENT_UID_KEY, DATA_KEY, MIGRATED_KEY } from '../../data/storage';
import { greetingsFor } from '../../i18n';
import { STATUS_COLORS } from '../../theme';
import { importPicture } from '../shared/pictures';
import { signInAndLoad } from '../../stores/testing/session';
import type { Stores } from '../../stores/createStores';
import { memoryStores, WithStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { HomeScreen } from './HomeScreen';

vi.mock('../shared/pictures', async (original) => ({
  ...(await original<typeof import('../shared/pictures')>()),
  importPicture: vi.fn(),
}));

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: 'Ada Lovelace' };
const PICTURE = 'data:image/webp;base64,UklGRg==';

function idea(done: boolean, n: number): Idea {
  return { id: `i${n}`, text: `idea ${n}`, description: '', done, createdAt: 1 };
}

function project(id: string, status: ProjectStatus, extra: Partial<Project> = {}): Project {
  return { id, name: `Project ${id}`, emoji: '🚀', status, createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...extra };
}

let run: MemoryRun;
let stores: Stores;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.spyOn(Math, 'random').mockReturnValue(0.5);
  run = memoryStores();
  stores = run.stores;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Elsewhere() {
  const location = useLocation();
  return (
    <>
      <p data-testid="location">{location.pathname}</p>
      <Link to="/">back</Link>
    </>
  );
}

interface ShowOptions {
  projects?: readonly Project[];
  user?: AuthUser;
  lang?: string;
  /** Leave the project store unloaded. */
  unloaded?: boolean;
}

/** Signs `user` in, stores `projects` as the user's list and shows "/" with the stores started in the frame's order. */
async function show({ projects = [], user = ADA, lang = 'en', unloaded = false }: ShowOptions = {}) {
  run.storage.setItem(DATA_KEY, JSON.stringify(projects));
  run.storage.setItem(CURRENT_UID_KEY, user.uid);
  run.storage.setItem(MIGRATED_KEY, '1');
  run.auth.restore(user);
  stores.settings.save({ lang });
  if (!unloaded) await signInAndLoad(stores);
  render(
    <WithStores stores={stores}>
      <Routes>
        <Route path="/" element={<HomeScreen />} />
        <Route path="*" element={<Elsewhere />} />
      </Routes>
    </WithStores>,
  );
}

const location = () => screen.queryByTestId('location')?.textContent ?? '/';
const greeting = () => document.querySelector('.home-greeting')!;
const filterButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.filter-bar > button.filter-btn')];
const cardNames = () => [...document.querySelectorAll('.project-card .card-name')].map((n) => n.textContent);
const emptyTexts = () => [...document.querySelectorAll('main p.text-muted')].map((p) => p.textContent);
const card = (name: string) => screen.getByText(name).closest<HTMLElement>('.project-card')!;
const nameField = () => screen.getByPlaceholderText<HTMLInputElement>('Project name…');
const descField = () => screen.getByPlaceholderText<HTMLTextAreaElement>('What is this project about?');
const statusButton = (text: string) =>
  [...document.querySelectorAll('.status-btn')].find((b) => b.textContent === text)!;
const form = () => document.querySelector<HTMLFormElement>('form.modal-form')!;

/** A colour as the DOM writes it back, so expectations do not depend on its notation. */
function asStyled(value: string): string {
  const probe = document.createElement('span');
  probe.style.color = value;
  return probe.style.color;
}

function openDialog() {
  fireEvent.click(screen.getByRole('button', { name: '+ New Project' }));
}

describe('header', () => {
  it.each([
    ['the display name', ADA, 'Ada Lovelace'],
    ['the e-mail address without a display name', { ...ADA, displayName: null }, 'ada@example.com'],
  ])('names the account by %s', async (_case, user, shown) => {
    await show({ user });
    expect(document.querySelector('.header-right .user-email')?.textContent).toBe(shown);
    expect(document.querySelector('.header-left img.header-logo-img')?.getAttribute('alt')).toBe('Corvane');
  });

  it('opens the settings', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(location()).toBe('/settings');
  });

  it('is followed by one main holding the one h1, "Projects", which takes the focus when the screen appears', async () => {
    await show();
    expect(document.querySelectorAll('main')).toHaveLength(1);
    const headings = [...document.querySelectorAll('h1')];
    expect(headings.map((heading) => heading.textContent)).toEqual(['Projects']);
    expect(document.querySelector('main')!.contains(headings[0]!)).toBe(true);
    expect(document.activeElement).toBe(headings[0]);
  });

  it('signs out at once', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await act(async () => {});
    expect(stores.session.user).toBeNull();
  });
});

describe('greeting', () => {
  const english = greetingsFor('en');

  it('starts at a random position and steps on every two minutes, swapping the text while hidden', async () => {
    await show();
    // Math.random gives 0.5: position 7 of 15.
    expect(greeting().textContent).toBe(english[7]);
    expect(greeting().className).toBe('home-greeting visible');

    await act(() => vi.advanceTimersByTimeAsync(119_999));
    expect(greeting().className).toBe('home-greeting visible');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(greeting().className).toBe('home-greeting');
    expect(greeting().textContent).toBe(english[7]);
    await act(() => vi.advanceTimersByTimeAsync(399));
    expect(greeting().textContent).toBe(english[7]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(greeting().className).toBe('home-greeting visible');
    expect(greeting().textContent).toBe(english[8]);

    await act(() => vi.advanceTimersByTimeAsync(120_400));
    expect(greeting().textContent).toBe(english[9]);
  });

  it('wraps from the last greeting to the first', async () => {
    vi.mocked(Math.random).mockReturnValue(0.99);
    await show();
    expect(greeting().textContent).toBe(english[14]);
    await act(() => vi.advanceTimersByTimeAsync(120_400));
    expect(greeting().textContent).toBe(english[0]);
  });

  it('keeps its position through a change of language', async () => {
    await show();
    await act(() => vi.advanceTimersByTimeAsync(120_400));
    act(() => stores.settings.save({ lang: 'de' }));
    expect(greeting().textContent).toBe(greetingsFor('de')[8]);
  });

  it('stops its timers when the screen is left', async () => {
    await show();
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('filtering', () => {
  const list = [project('a', 'dev'), project('b', 'idea'), project('c', 'dev'), project('d', 'ready')];

  it.each([
    ['all', ['Project a', 'Project b', 'Project c', 'Project d']],
    ['In Progress', ['Project a', 'Project c']],
    ['Idea', ['Project b']],
    ['Done', ['Project d']],
  ])('under %s shows the matching projects in the store order', async (label, names) => {
    await show({ projects: list });
    expect(filterButtons().map((b) => b.textContent)).toEqual(['All (4)', 'Idea', 'In Progress', 'Done']);
    const button = label === 'all' ? filterButtons()[0]! : screen.getByRole('button', { name: label });
    fireEvent.click(button);
    expect(cardNames()).toEqual(names);
    expect(filterButtons().filter((b) => b.classList.contains('active'))).toEqual([button]);
    // The count of "All" does not follow the filter.
    expect(filterButtons()[0]!.textContent).toBe('All (4)');
    expect(emptyTexts()).toEqual([]);
  });

  it.each([
    ['all', [], 'No projects yet. Create your first one!'],
    ['Done', [project('a', 'dev')], 'No Done projects.'],
  ])('says so when nothing is shown under %s', async (label, projects, text) => {
    await show({ projects });
    if (label !== 'all') fireEvent.click(screen.getByRole('button', { name: label }));
    expect(cardNames()).toEqual([]);
    expect(emptyTexts()).toEqual([text]);
  });

  it('shows "Loading…" and no empty text before the store has loaded', async () => {
    await show({ unloaded: true });
    expect(emptyTexts()).toEqual(['Loading…']);
    await signInAndLoad(stores);
    expect(emptyTexts()).toEqual(['No projects yet. Create your first one!']);
  });
});

describe('project cards', () => {
  it('show the status and, only when there are ideas, how many are done', async () => {
    const ideas = {
      ...emptyIdeas(),
      features: [idea(true, 1), idea(false, 2)],
      bugs: [idea(true, 3)],
      notes: [idea(false, 4), idea(false, 5)],
    };
    await show({ projects: [project('full', 'ready', { ideas }), project('empty', 'idea')] });

    const full = card('Project full');
    const chip = full.querySelector<HTMLElement>('.card-meta .status-chip')!;
    expect(chip.textContent).toBe('Done');
    expect(chip.style.color).toBe(asStyled(STATUS_COLORS.ready.text));
    expect(chip.style.background).toBe(asStyled(`${STATUS_COLORS.ready.color}18`));
    expect(full.querySelector<HTMLElement>('.card-bar')!.style.background).toBe(asStyled(STATUS_COLORS.ready.color));
    expect(full.querySelector('.card-count')?.textContent).toBe('2/5 done');
    expect(card('Project empty').querySelector('.card-count')).toBeNull();
  });

  it.each([
    ['an emoji', '🎮', 'span.card-emoji'],
    ['a picture', PICTURE, 'img.card-emoji-img'],
  ])('draw %s icon', async (_case, emoji, selector) => {
    await show({ projects: [project('a', 'dev', { emoji })] });
    const icon = card('Project a').querySelector('.card-body')!.firstElementChild!;
    expect(icon.matches(selector)).toBe(true);
    if (icon instanceof HTMLImageElement) {
      expect(icon.getAttribute('src')).toBe(PICTURE);
      expect(icon.alt).toBe('');
    } else expect(icon.textContent).toBe('🎮');
  });

  it('open the project through a link named by the project and described by its status and count', async () => {
    await show({
      projects: [project('a b', 'dev', { ideas: { ...emptyIdeas(), features: [idea(true, 1), idea(false, 2)] } })],
    });
    const link = screen.getByRole('link', { name: 'Project a b' });
    expect(link.closest('.project-card')).toBe(card('Project a b'));
    expect(document.getElementById(link.getAttribute('aria-describedby')!)?.textContent).toBe('In Progress1/2 done');
    // Nothing else to act on inside the link: the delete button is beside it.
    expect(link.querySelector('button, a, input')).toBeNull();
    expect(
      within(card('Project a b'))
        .getAllByRole('button')
        .map((button) => button.title),
    ).toEqual(['Delete project']);
    fireEvent.click(link);
    // The route hands the id back percent-decoded.
    expect(location()).toBe('/project/a%20b');
  });

  it('delete their project by the "×" at once, staying on the list', async () => {
    await show({ projects: [project('a', 'dev'), project('b', 'idea')] });
    const remove = within(card('Project a')).getByTitle('Delete project');
    expect(remove.textContent).toBe('×');
    fireEvent.click(remove);
    expect(location()).toBe('/');
    expect(cardNames()).toEqual(['Project b']);
    expect(stores.projects.projects.map((p) => p.id)).toEqual(['b']);
  });

  it.each([
    ['the next card', ['a', 'b', 'c'], 'Project a', 'Project b'],
    ['the card before, for the last one', ['a', 'b', 'c'], 'Project c', 'Project b'],
    ['the heading, for the only one', ['a'], 'Project a', 'Projects'],
  ])('keep the keyboard focus after a deletion by the "×": it goes to %s', async (_name, ids, deleted, expected) => {
    await show({ projects: ids.map((id) => project(id, 'idea')) });
    const remove = within(card(deleted)).getByTitle('Delete project');
    remove.focus();
    fireEvent.click(remove);
    expect(document.activeElement?.textContent).toBe(expected);
  });
});

describe('new project dialog', () => {
  it('creates the project with trimmed texts and opens it', async () => {
    await show({ projects: [project('old', 'idea')] });
    openDialog();
    expect(document.activeElement).toBe(nameField());
    fireEvent.change(nameField(), { target: { value: '  Weather station  ' } });
    fireEvent.change(descField(), { target: { value: '\n Sensors on the roof \n' } });
    fireEvent.click(screen.getByRole('button', { name: '🌊' }));
    fireEvent.click(statusButton('Done?'));
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));

    const created = stores.projects.projects[0]!;
    expect(created).toMatchObject({
      name: 'Weather station',
      description: 'Sensors on the roof',
      emoji: '🌊',
      status: 'ready',
    });
    expect(stores.projects.projects.map((p) => p.id)).toEqual([created.id, 'old']);
    expect(location()).toBe(`/project/${created.id}`);
  });

  it('creates nothing for a name of only spaces, and stays open', async () => {
    await show();
    openDialog();
    fireEvent.change(nameField(), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(stores.projects.projects).toEqual([]);
    expect(screen.queryByRole('dialog')).not.toBeNull();
  });

  it('refuses an empty name by the required-field check', async () => {
    await show();
    openDialog();
    expect(nameField().required).toBe(true);
    form().requestSubmit();
    expect(stores.projects.projects).toEqual([]);
  });

  it('submits only through its submit button: every other button is of type button', async () => {
    await show();
    openDialog();
    fireEvent.change(nameField(), { target: { value: 'Named' } });
    const others = [...form().querySelectorAll('button')].filter((b) => b.textContent !== 'Create');
    expect(others.map((b) => b.type)).toEqual(others.map(() => 'button'));
    // Cancel last, as it closes the dialog.
    for (const button of others.filter((b) => b.textContent !== 'Cancel')) fireEvent.click(button);
    expect(stores.projects.projects).toEqual([]);
  });

  it.each([
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['Escape', () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' })],
    [
      'a click outside',
      () => {
        const overlay = document.querySelector('.modal-overlay')!;
        fireEvent.mouseDown(overlay);
        fireEvent.click(overlay);
      },
    ],
  ])('keeps what was entered when closed by %s', async (_case, close) => {
    vi.mocked(importPicture).mockResolvedValue({ status: 'added', dataUrl: PICTURE });
    await show();
    openDialog();
    fireEvent.change(nameField(), { target: { value: 'Half typed' } });
    fireEvent.change(document.querySelector('input[type="file"]')!, {
      target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] },
    });
    await act(async () => {});
    close();
    expect(screen.queryByRole('dialog')).toBeNull();

    openDialog();
    expect(document.activeElement).toBe(nameField());
    expect(nameField().value).toBe('Half typed');
    expect(document.querySelector('.emoji-preview img')?.getAttribute('src')).toBe(PICTURE);
    expect(document.querySelectorAll('.emoji-btn.selected')).toHaveLength(0);
  });

  it('keeps a name typed while a picture was being read', async () => {
    let finish: (dataUrl: string) => void = () => {};
    vi.mocked(importPicture).mockReturnValue(
      new Promise((resolve) => (finish = (dataUrl) => resolve({ status: 'added', dataUrl }))),
    );
    await show();
    openDialog();
    fireEvent.change(document.querySelector('input[type="file"]')!, {
      target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] },
    });
    fireEvent.change(nameField(), { target: { value: 'Typed meanwhile' } });
    await act(async () => finish(PICTURE));
    expect(nameField().value).toBe('Typed meanwhile');
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(stores.projects.projects[0]).toMatchObject({ name: 'Typed meanwhile', emoji: PICTURE });
  });

  it('starts empty again after a project was created and the list is shown anew', async () => {
    await show();
    openDialog();
    fireEvent.change(nameField(), { target: { value: 'First' } });
    fireEvent.click(screen.getByRole('button', { name: '🔥' }));
    fireEvent.click(statusButton('In Progress?'));
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    fireEvent.click(screen.getByRole('link', { name: 'back' }));

    expect(cardNames()).toEqual(['First']);
    openDialog();
    expect(nameField().value).toBe('');
    expect(descField().value).toBe('');
    expect([...document.querySelectorAll('.emoji-btn.selected')].map((b) => b.textContent)).toEqual(['🧠']);
    expect(document.querySelector('.status-btn.selected')?.textContent).toBe('Idea?');
  });
});

describe('language', () => {
  it('switches every text, the counts, tooltips and names of controls included', async () => {
    const ideas = { ...emptyIdeas(), notes: [idea(true, 1), idea(false, 2)] };
    await show({ projects: [project('a', 'dev', { ideas })], unloaded: true });
    act(() => stores.settings.save({ lang: 'de' }));
    expect(emptyTexts()).toEqual(['Wird geladen…']);
    await signInAndLoad(stores);

    expect(screen.getByRole('button', { name: 'Abmelden' })).not.toBeNull();
    expect(document.querySelector('.section-title')?.textContent).toBe('Projekte');
    expect(filterButtons().map((b) => b.textContent)).toEqual(['Alle (1)', 'Idee', 'In Arbeit', 'Fertig']);
    expect(card('Project a').querySelector('.status-chip')?.textContent).toBe('In Arbeit');
    expect(card('Project a').querySelector('.card-count')?.textContent).toBe('1/2 erledigt');
    expect(within(card('Project a')).getByRole('button', { name: '„Project a“ löschen' }).title).toBe(
      'Projekt löschen',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Fertig' }));
    expect(emptyTexts()).toEqual(['Keine Projekte mit dem Status „Fertig“.']);
  });
});

describe('a long list', () => {
  it('shows its first cards at once and then every project in order, also under a filter', async () => {
    const list = Array.from({ length: 150 }, (_, i) => project(`n${i}`, i % 2 ? 'dev' : 'idea'));
    await show({ projects: list });
    expect(cardNames()[0]).toBe('Project n0');
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(cardNames()).toEqual(list.map((p) => p.name));
    fireEvent.click(screen.getByRole('button', { name: 'In Progress' }));
    expect(cardNames()).toEqual(list.filter((p) => p.status === 'dev').map((p) => p.name));
  });
});

describe('after sync', () => {
  it('shows a project that another device wrote to the cloud once the engine has merged it', async () => {
    stores.sync.start();
    await show({ projects: [project('mine', 'dev')] });
    const { ideas: _ideas, ...fields } = project('theirs', 'ready', { updatedAt: 5 });
    await act(() => run.documents.setMerged(['users', ADA.uid, 'projects', 'theirs'], fields));
    await act(() => vi.advanceTimersByTimeAsync(400));

    expect(cardNames()).toContain('Project theirs');
  });
});

describe('records this version does not fully understand', () => {
  it('shows a project with an unknown status and no icon instead of failing', async () => {
    const odd = { ...project('odd', 'idea'), status: 'archived' } as unknown as Project;
    delete (odd as Partial<Project>).emoji;
    await show({ projects: [odd, project('fine', 'dev')] });
    expect(cardNames()).toEqual(['Project odd', 'Project fine']);
    const chip = card('Project odd').querySelector<HTMLElement>('.status-chip');
    expect(chip?.style.color).toBe(asStyled(STATUS_COLORS.idea.text));
  });
});

describe('a project the cloud refuses', () => {
  it('is marked on its card and kept, and Retry sends it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await show({ projects: [project('a', 'dev'), project('b', 'idea')] });
    let refusing = true;
    run.documents.refuse = (path) =>
      refusing && path.endsWith('/projects/a')
        ? Object.assign(new Error('denied'), { code: 'permission-denied' })
        : undefined;
    act(() => stores.projects.updateProject('a', { name: 'Renamed' }));
    await vi.waitFor(() =>
      expect(card('Renamed').querySelector('.idea-refused')?.textContent).toBe(
        '\u26a0 Not saved to the cloud Retry Discard',
      ),
    );
    expect(card('Project b').querySelector('.idea-refused')).toBeNull();

    refusing = false;
    fireEvent.click(within(card('Renamed')).getByText('Retry'));
    await vi.waitFor(() => expect(card('Renamed').querySelector('.idea-refused')).toBeNull());
    expect(location()).toBe('/');
    expect(run.documents.get(['users', ADA.uid, 'projects', 'a'])?.name).toBe('Renamed');
  });
});
