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

/** Each new project is one save to the local copy, which succeeds or fails as told. */
async function saveWith(outcome: 'fails' | 'succeeds') {
  const save = vi.spyOn(LocalCopy.prototype, 'save');
  if (outcome === 'fails')
    save.mockRejectedValueOnce(new DOMException('The quota has been exceeded.', 'QuotaExceededError'));
  await act(async () => {
    run.stores.projects.addProject('Probe', '🧪', 'idea', '');
    await run.stores.projects.settle(1000);
  });
}

const EN = makeTranslator('en');

describe('the storage-failure banner', () => {
  it('appears when a save fails, in the current language, and the project stays in memory', async () => {
    act(() => run.stores.settings.save({ lang: 'de' }));
    await saveWith('fails');
    expect(screen.getByRole('alert').textContent).toContain(makeTranslator('de')('app.storage_failed'));
    expect(run.stores.projects.projects.map((p) => p.name)).toContain('Probe');
    act(() => run.stores.settings.save({ lang: 'en' }));
    expect(screen.getByRole('alert').textContent).toContain(EN('app.storage_failed'));
  });

  it('stays dismissed while the same failure repeats and returns after a success and a new failure', async () => {
    await saveWith('fails');
    fireEvent.click(screen.getByRole('button', { name: EN('app.dismiss') }));
    expect(screen.queryByRole('alert')).toBeNull();
    await saveWith('fails');
    expect(screen.queryByRole('alert')).toBeNull();
    await saveWith('succeeds');
    expect(screen.queryByRole('alert')).toBeNull();
    await saveWith('fails');
    expect(screen.getByRole('alert')).toBeTruthy();
  });
});
