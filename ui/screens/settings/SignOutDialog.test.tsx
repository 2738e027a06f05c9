// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthUser } from '../../data/services';
import { MIGRATED_KEY } from '../../data/storage';
import { saveFile, type SaveRequest } from '../../shell/files';
import { signInAndLoad } from '../../stores/testing/session';
import { memoryStores, WithStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { HomeScreen } from '../home/HomeScreen';
import { SettingsScreen } from './SettingsScreen';

vi.mock('../../shell/files', () => ({ saveFile: vi.fn(), openFile: vi.fn() }));

// A Google account of the double, so that it can sign in again with the same uid.
const ADA: AuthUser = { uid: 'google-ada', email: 'ada@example.com', displayName: 'Ada' };

let run: MemoryRun;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame'] });
  run = memoryStores();
  run.storage.setItem(MIGRATED_KEY, '1');
  run.auth.restore(ADA);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.resetAllMocks();
});

const SCREENS = [
  ['the home screen', '/', 'Sign out'],
  ['the settings', '/settings', 'Sign out'],
] as const;

async function show(path: string) {
  await signInAndLoad(run.stores);
  render(
    <WithStores stores={run.stores} path={path}>
      <Routes>
        <Route path="/" element={<HomeScreen />} />
        <Route path="/settings" element={<SettingsScreen />} />
      </Routes>
    </WithStores>,
  );
}

/** Runs the stores' timers, and IndexedDB's tasks between them, until `condition` holds. */
async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 200 && !condition(); turn++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
      await new Promise((resolve) => setImmediate(resolve));
    });
  }
  expect(condition()).toBe(true);
}

/** Projects made while the cloud does not answer: their writes wait in the outbox. */
async function unsentProjects(names: readonly string[]) {
  run.documents.setOffline(true);
  act(() => {
    for (const name of names) run.stores.projects.addProject(name, '📁', 'idea', '');
  });
  await until(() => run.stores.outbox.getSnapshot().unsent === names.length);
}

const cloudNames = () =>
  [...run.documents.documents.entries()]
    .filter(([path]) => path.startsWith(`users/${ADA.uid}/projects/`) && !path.includes('/ideas/'))
    .map(([, data]) => data.name)
    .sort();

const dialog = () => screen.getByRole('dialog', { name: 'Sign out?' });
const signedIn = () => run.stores.session.user !== null;

function openFrom(label: string) {
  const opener = screen.getAllByRole('button', { name: label }).find((button) => !button.closest('[role="dialog"]'));
  if (!opener) throw new Error(`no ${label} button`);
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

describe.each(SCREENS)('signing out from %s', (_screen, path, label) => {
  it('goes at once when every change is in the cloud', async () => {
    await show(path);
    openFrom(label);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(signedIn()).toBe(false);
  });

  it('asks first when changes are not yet sent, with the wait focused and the copy on offer', async () => {
    await show(path);
    await unsentProjects(['Alpha', 'Beta']);
    openFrom(label);
    expect(within(dialog()).getByText('Changes not yet sent to the cloud: 2')).toBeTruthy();
    expect(
      within(dialog()).getByText(/stay on this device and are sent the next time this account signs in/),
    ).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'Export JSON' })).toBeTruthy();
    expect(document.activeElement).toBe(within(dialog()).getByRole('button', { name: 'Wait, then sign out' }));
    expect(signedIn()).toBe(true);
  });
});

describe('the choices with unsent changes', () => {
  const saved = vi.mocked(saveFile);

  it.each<[string, string, () => Promise<void>]>([
    [
      'waits, shows the progress, and signs out by itself once everything is sent',
      'Wait, then sign out',
      async () => {
        const progress = within(dialog()).getByRole('progressbar', { name: 'Changes sent' });
        expect([progress.getAttribute('aria-valuemax'), progress.getAttribute('aria-valuenow')]).toEqual(['2', '0']);
        expect(document.activeElement).toBe(within(dialog()).getByRole('button', { name: 'Stop waiting' }));
        expect(signedIn()).toBe(true);
        run.documents.setOffline(false);
        await until(() => !signedIn());
        expect(screen.queryByRole('dialog')).toBeNull();
        expect(cloudNames()).toEqual(['Alpha', 'Beta']);
      },
    ],
    [
      'exports a copy of everything, the unsent projects included, and stays',
      'Export JSON',
      async () => {
        await until(() => screen.queryByText('Saved to copy.json') !== null);
        const request = saved.mock.calls[0]?.[0] as SaveRequest;
        expect(request.kind).toBe('json');
        expect(request.text).toContain('"Alpha"');
        expect(request.text).toContain('"Beta"');
        expect(within(dialog()).getByRole('button', { name: 'Wait, then sign out' })).toBeTruthy();
        expect(signedIn()).toBe(true);
      },
    ],
    [
      'signs out anyway, and the changes go to the cloud at this account\u2019s next sign-in',
      'Sign out anyway',
      async () => {
        expect(signedIn()).toBe(false);
        expect(screen.queryByRole('dialog')).toBeNull();
        // The program ends before the cloud answers: the SDK's own queue goes with it, this device's outbox stays.
        run.documents.dropWaiting();
        run.documents.setOffline(false);
        expect(cloudNames()).toEqual([]);
        await act(() => run.auth.signInWithGoogleIdToken('ada'));
        await until(() => cloudNames().length === 2);
        expect(cloudNames()).toEqual(['Alpha', 'Beta']);
      },
    ],
  ])('%s', async (_case, choice, then) => {
    saved.mockResolvedValue({ name: 'copy.json' });
    await show('/');
    await unsentProjects(['Alpha', 'Beta']);
    openFrom('Sign out');
    fireEvent.click(within(dialog()).getByRole('button', { name: choice }));
    await then();
  });

  it('stops waiting on request, and no longer signs out when the changes are sent', async () => {
    await show('/');
    await unsentProjects(['Alpha']);
    openFrom('Sign out');
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Wait, then sign out' }));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Stop waiting' }));
    expect(within(dialog()).getByRole('button', { name: 'Wait, then sign out' })).toBeTruthy();
    run.documents.setOffline(false);
    await until(() => run.stores.outbox.getSnapshot().unsent === 0);
    expect(signedIn()).toBe(true);
    // Everything went meanwhile: the dialog says so and offers the plain sign-out.
    expect(within(dialog()).getByText('Every change is in the cloud')).toBeTruthy();
    expect(within(dialog()).queryByRole('button', { name: 'Sign out anyway' })).toBeNull();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Sign out' }));
    expect(signedIn()).toBe(false);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' })],
    ['Cancel', () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Cancel' }))],
  ])('closes on %s, back to its opener, while waiting too, and signs nobody out', async (_case, close) => {
    await show('/');
    await unsentProjects(['Alpha']);
    const opener = openFrom('Sign out');
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);

    openFrom('Sign out');
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Wait, then sign out' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    run.documents.setOffline(false);
    await until(() => run.stores.outbox.getSnapshot().unsent === 0);
    expect(signedIn()).toBe(true);
  });
});
