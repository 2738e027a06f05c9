// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalCopy } from '../../data/localCopy';
import { MIGRATED_KEY } from '../../data/storage';
import { makeTranslator } from '../../i18n';
import { StorageBanner } from './StorageBanner';
import { StoresProvider } from '../../stores/hooks';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { signInAndLoad } from '../../stores/testing/session';

let run: MemoryRun;

beforeEach(async () => {
  run = memoryStores();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  run.storage.setItem(MIGRATED_KEY, '1');
  run.auth.restore({ uid: 'u1', email: 'u1@example.com', displayName: null });
  await signInAndLoad(run.stores);
  render(
    <StoresProvider stores={run.stores}>
      <StorageBanner />
    </StoresProvider>,
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const quota = () => new DOMException('The quota has been exceeded.', 'QuotaExceededError');

/** Adds a project, whose save to the local copy succeeds or fails as `save` is told, and waits for the outcome. */
async function addProject(name: string) {
  await act(async () => {
    run.stores.projects.addProject(name, '🧪', 'idea', '');
    await run.stores.projects.settle(1000);
  });
}

const EN = makeTranslator('en');

describe('the storage-failure banner', () => {
  it('appears when a save fails, in the current language, and the project stays in memory', async () => {
    vi.spyOn(LocalCopy.prototype, 'save').mockRejectedValueOnce(quota());
    act(() => run.stores.settings.save({ lang: 'de' }));
    await addProject('Probe');
    expect(screen.getByRole('alert').textContent).toContain(makeTranslator('de')('app.storage_failed'));
    expect(run.stores.projects.projects.map((p) => p.name)).toContain('Probe');
    act(() => run.stores.settings.save({ lang: 'en' }));
    expect(screen.getByRole('alert').textContent).toContain(EN('app.storage_failed'));
  });

  it('stays dismissed while the save is retried and fails the same way, goes once it is stored, and returns at a new failure', async () => {
    const save = vi.spyOn(LocalCopy.prototype, 'save').mockRejectedValueOnce(quota()).mockRejectedValueOnce(quota());
    await addProject('Probe');
    fireEvent.click(screen.getByRole('button', { name: EN('app.dismiss') }));
    expect(screen.queryByRole('alert')).toBeNull();
    // The writer tries again by itself: once more in vain, then stored.
    await act(() => vi.waitFor(() => expect(run.stores.projects.getSnapshot().storageError).toBeNull(), 5000));
    expect(save).toHaveBeenCalledTimes(3);
    expect(screen.queryByRole('alert')).toBeNull();
    save.mockRejectedValueOnce(quota());
    await addProject('Again');
    expect(screen.getByRole('alert')).toBeTruthy();
  });

  it('tries again at once from its button and goes when the list is stored', async () => {
    vi.spyOn(LocalCopy.prototype, 'save').mockRejectedValueOnce(quota());
    await addProject('Probe');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: EN('app.retry') }));
      expect(await run.stores.projects.settle(1000)).toBe('saved');
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
