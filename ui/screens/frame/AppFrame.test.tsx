// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthUser } from '../../data/services';
import { AppFrame } from './AppFrame';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';

vi.mock('../home/HomeScreen', () => ({ HomeScreen: () => <p>home screen</p> }));
vi.mock('../project/ProjectScreen', () => ({
  ProjectScreen: ({ projectId }: { projectId: string }) => <p>{`project screen for [${projectId}]`}</p>,
}));

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: null };

let run: MemoryRun;
let getContext: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  run = memoryStores();
  // jsdom has no 2D context; the background then draws nothing, which is all these tests need.
  getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Opens the frame on a path, as a fresh entry of the navigation history, and lets the session report. */
async function open(path: string, user: AuthUser | null) {
  run.auth.restore(user);
  window.history.pushState(null, '', path);
  render(<AppFrame stores={run.stores} />);
  await act(async () => {});
}

const shown = () => document.querySelector('.loading-screen, .auth-subtitle, .header-title, p')?.textContent;

describe('routes for a signed-in user', () => {
  it.each([
    ['/', '/', 'home screen'],
    ['/Settings/', '/Settings/', 'Settings'],
    ['/PROJECT/abc/', '/PROJECT/abc/', 'project screen for [abc]'],
    ['/project/a%20b%C3%A9', '/project/a%20b%C3%A9', 'project screen for [a bé]'],
    ['/project/a%2Fb', '/project/a%2Fb', 'project screen for [a/b]'],
    ['/project/100%', '/project/100%', 'project screen for [100%]'],
    ['/project/', '/', 'home screen'],
    ['/project/a/b', '/', 'home screen'],
    ['/projects/abc', '/', 'home screen'],
    ['/nowhere', '/', 'home screen'],
    ['/login', '/', 'home screen'],
    ['/Register/', '/', 'home screen'],
  ])('%s ends on %s and shows %s', async (path, finalPath, text) => {
    await open(path, ADA);
    // The signed-in screens load on first use.
    await waitFor(() => expect(shown()).toBe(text));
    expect(window.location.pathname).toBe(finalPath);
  });
});

describe('routes while nobody is signed in', () => {
  it.each([
    ['/', '/login', 'Sign in to your account'],
    ['/settings', '/login', 'Sign in to your account'],
    ['/project/abc', '/login', 'Sign in to your account'],
    ['/nowhere', '/login', 'Sign in to your account'],
    ['/LOGIN/', '/LOGIN/', 'Sign in to your account'],
    ['/register/', '/register/', 'Create your account'],
  ])('%s ends on %s and shows "%s"', async (path, finalPath, text) => {
    await open(path, null);
    expect(window.location.pathname).toBe(finalPath);
    expect(shown()).toBe(text);
  });
});

describe('guards', () => {
  it.each([
    ['a signed-out user on a guarded route', '/settings', null, '/login'],
    ['a signed-in user on the sign-in route', '/register', ADA, '/'],
    ['any user on an unknown route', '/nowhere/at/all', null, '/login'],
  ])('replace the history entry of %s', async (_case, path, user, finalPath) => {
    const before = window.history.length;
    await open(path, user);
    expect(window.location.pathname).toBe(finalPath);
    // One entry for the opened path, taken over by the redirects rather than added to.
    expect(window.history.length).toBe(before + 1);
  });

  it('show "Loading…" on every guarded route until the session reports, and redirect unknown paths at once', async () => {
    let report: (user: AuthUser | null) => void = () => {};
    vi.spyOn(run.auth, 'onAuthStateChanged').mockImplementation((callback) => {
      report = callback;
      return () => {};
    });
    window.history.pushState(null, '', '/somewhere-else');
    render(<AppFrame stores={run.stores} />);
    await act(async () => {});
    expect(window.location.pathname).toBe('/');
    expect(shown()).toBe('Loading…');
    for (const path of ['/login', '/register', '/settings', '/project/abc']) {
      act(() => window.history.pushState(null, '', path));
      act(() => {
        window.dispatchEvent(new PopStateEvent('popstate'));
      });
      expect([window.location.pathname, shown()]).toEqual([path, 'Loading…']);
    }
    act(() => report(null));
    expect([window.location.pathname, shown()]).toEqual(['/login', 'Sign in to your account']);
  });

  it('send a user who signs out on a project to the sign-in screen, and home after signing in again', async () => {
    await run.stores.session.signUp('ada@example.com', 'secret1');
    await open('/project/abc', run.auth.currentUser());
    await waitFor(() => expect(shown()).toBe('project screen for [abc]'));

    await act(() => run.stores.session.signOut());
    expect([window.location.pathname, shown()]).toEqual(['/login', 'Sign in to your account']);

    fireEvent.change(screen.getByPlaceholderText('Email'), { target: { value: 'ada@example.com' } });
    fireEvent.change(screen.getByPlaceholderText('Password'), { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    await waitFor(() => expect([window.location.pathname, shown()]).toEqual(['/', 'home screen']));
  });
});

describe('start-up', () => {
  it('draws the first view, then starts the background and the stores innermost first', async () => {
    const order: string[] = [];
    const firstViewDrawn = () => document.querySelector('.loading-screen') !== null;
    getContext.mockImplementation(() => {
      order.push(`background (first view drawn: ${firstViewDrawn()})`);
      return null;
    });
    const { projects, sync, closing, settings, session } = run.stores;
    vi.spyOn(projects, 'load').mockImplementation(async () => void order.push('projects.load'));
    vi.spyOn(sync, 'start').mockImplementation(() => order.push('sync.start'));
    vi.spyOn(closing, 'start').mockImplementation(() => order.push('closing.start'));
    vi.spyOn(settings, 'load').mockImplementation(() => order.push('settings.load'));
    vi.spyOn(session, 'start').mockImplementation(() => order.push('session.start'));
    window.history.pushState(null, '', '/');
    render(<AppFrame stores={run.stores} />);
    await act(async () => {});
    expect(order).toEqual([
      'background (first view drawn: true)',
      'projects.load',
      'sync.start',
      'closing.start',
      'settings.load',
      'session.start',
    ]);
  });

  it('applies the stored settings and shows no project while nobody is signed in', async () => {
    run.storage.setItem('corvane_settings', JSON.stringify({ theme: 'light', accent: '#00AAFF', lang: 'de' }));
    await open('/', null);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(run.stores.settings.settings.lang).toBe('de');
    expect(run.stores.projects.getSnapshot()).toMatchObject({ projects: [], loaded: false });
  });

  it("names the document's language after the setting, and English for one the catalogue lacks", async () => {
    run.storage.setItem('corvane_settings', JSON.stringify({ theme: 'dark', accent: '#AAFF00', lang: 'uk' }));
    await open('/', null);
    expect(document.documentElement.lang).toBe('uk');
    act(() => run.stores.settings.save({ lang: 'pt' }));
    expect(document.documentElement.lang).toBe('pt');
    act(() => run.stores.settings.save({ lang: 'xx' }));
    expect(document.documentElement.lang).toBe('en');
  });

  it('lays the content column above the background', async () => {
    await open('/', null);
    const canvas = document.querySelector('canvas')!;
    const column = canvas.nextElementSibling as HTMLElement;
    expect(column.style.cssText).toBe(
      'position: relative; z-index: 1; height: 100vh; display: flex; flex-direction: column;',
    );
    expect(column.querySelector('.auth-page')).not.toBeNull();
  });
});
