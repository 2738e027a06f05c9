// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTranslator } from '../../i18n';
import { StorageBanner } from './StorageBanner';
import { StoresProvider } from './stores';
import { memoryStores, type MemoryRun } from './testing/memoryStores';

let run: MemoryRun;

beforeEach(() => {
  run = memoryStores();
  vi.spyOn(console, 'error').mockImplementation(() => {});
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

/** A new project is written to storage at once, so each one is a save that succeeds or fails. */
function saveWith(quota: number) {
  run.storage.quota = quota;
  act(() => {
    run.stores.projects.addProject('Probe', '🧪', 'idea', '');
  });
}

const EN = makeTranslator('en');

describe('the storage-failure banner', () => {
  it('appears when a save fails, in the current language, and the project stays in memory', () => {
    act(() => run.stores.settings.save({ lang: 'de' }));
    saveWith(0);
    expect(screen.getByRole('alert').textContent).toContain(makeTranslator('de')('app.storage_failed'));
    expect(run.stores.projects.projects.map((p) => p.name)).toContain('Probe');
    act(() => run.stores.settings.save({ lang: 'en' }));
    expect(screen.getByRole('alert').textContent).toContain(EN('app.storage_failed'));
  });

  it('stays dismissed while the same failure repeats and returns after a success and a new failure', () => {
    saveWith(0);
    fireEvent.click(screen.getByRole('button', { name: EN('app.dismiss') }));
    expect(screen.queryByRole('alert')).toBeNull();
    saveWith(0);
    expect(screen.queryByRole('alert')).toBeNull();
    saveWith(Infinity);
    expect(screen.queryByRole('alert')).toBeNull();
    saveWith(0);
    expect(screen.getByRole('alert')).toBeTruthy();
  });
});
