// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACKUP_FORMAT, BACKUP_VERSION, parseBackup } from '../../data/backup/format';
import { PHOTO, sampleList } from '../../data/testing/backupLists';
import type { AuthUser } from '../../data/services';
import { MIGRATED_KEY } from '../../data/storage';
import { openFile, saveFile, type SaveRequest } from '../../shell/files';
import { StoresProvider } from '../../stores/hooks';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { SettingsScreen } from './SettingsScreen';

vi.mock('../../shell/files', () => ({ saveFile: vi.fn(), openFile: vi.fn() }));

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: null };
const saved = vi.mocked(saveFile);
const opened = vi.mocked(openFile);
let run: MemoryRun;

beforeEach(async () => {
  run = memoryStores();
  // A device whose sample went to an earlier account: the list starts empty.
  run.storage.setItem(MIGRATED_KEY, '1');
  run.auth.restore(ADA);
  run.stores.session.start();
  await waitFor(() => expect(run.stores.projects.loaded).toBe(true));
  render(
    <MemoryRouter>
      <StoresProvider stores={run.stores}>
        <SettingsScreen />
      </StoresProvider>
    </MemoryRouter>,
  );
});

afterEach(() => {
  cleanup();
  vi.resetAllMocks();
});

const status = () => screen.getAllByRole('status')[0]?.textContent;
const click = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
};
const fileOf = (projects: unknown) =>
  JSON.stringify({ format: BACKUP_FORMAT, version: BACKUP_VERSION, exportedAt: 'x', projects });

describe('exporting', () => {
  it('saves the whole list as JSON under a dated name and says where', async () => {
    const list = sampleList();
    run.stores.projects.importProjects(list);
    saved.mockResolvedValue({ name: 'mine.json' });
    await click('Export JSON');
    const request = saved.mock.calls[0]?.[0] as SaveRequest;
    expect(request.suggestedName).toMatch(/^corvane-backup-\d{4}-\d\d-\d\d\.json$/);
    expect(request.kind).toBe('json');
    const parsed = parseBackup(request.text);
    expect(parsed.ok && parsed.projects).toEqual([...list]);
    await waitFor(() => expect(status()).toBe('Saved to mine.json'));
  });

  it('saves Markdown with the pictures as attachments', async () => {
    run.stores.projects.importProjects(sampleList());
    saved.mockResolvedValue({ name: 'x.md' });
    await click('Export Markdown');
    const request = saved.mock.calls[0]?.[0] as SaveRequest;
    expect(request.kind).toBe('markdown');
    expect(request.text).toContain('- [x] Sync');
    expect(request.attachments?.map((a) => a.name)).toEqual([
      '01-icon.png',
      '01-features-002-1.jpg',
      '01-features-002-2.jpg',
    ]);
    expect(request.attachments?.[1]?.base64).toBe(PHOTO.split(',')[1]);
  });

  it.each([
    ['a cancel says nothing', () => saved.mockResolvedValue(null), ''],
    ['a failure says why', () => saved.mockRejectedValue(new Error('disk full')), 'The export failed: disk full'],
  ])('%s', async (_what, arrange, shown) => {
    arrange();
    await click('Export JSON');
    await waitFor(() => expect(status()).toBe(shown));
  });
});

describe('importing', () => {
  it('takes the file into the list and sums it up, refusals with their reasons; a second time adds nothing', async () => {
    const [alpha] = sampleList();
    const text = fileOf([alpha, { id: 'bad', name: 'Broken', status: 'lost' }]);
    opened.mockResolvedValue({ name: 'old.json', text });
    await click('Import JSON');
    const dialog = await screen.findByRole('dialog', { name: 'Backup imported' });
    expect(dialog.textContent).toContain('Projects: 1 added, 0 updated, 0 unchanged');
    expect(dialog.textContent).toContain('Ideas: 3 added, 0 updated, 0 unchanged');
    expect(within(dialog).getByRole('list', { name: 'Not imported: 1' }).textContent).toContain(
      'Project “Broken”: invalid fields: emoji, status, createdAt, updatedAt',
    );
    expect(run.stores.projects.projects.map((p) => p.name)).toEqual(['Alpha']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await click('Import JSON');
    expect((await screen.findByRole('dialog')).textContent).toContain('Projects: 0 added, 0 updated, 1 unchanged');
    expect(run.stores.projects.projects).toHaveLength(1);
  });

  it.each([
    ['not JSON', 'plain text', 'This file is not a Corvane backup: it is not JSON.'],
    ['another format', '{"projects": []}', 'This file is not a Corvane backup.'],
    [
      'a newer version',
      JSON.stringify({ format: BACKUP_FORMAT, version: BACKUP_VERSION + 1, projects: [] }),
      'This backup was made by a newer version of Corvane. Update Corvane to import it.',
    ],
  ])('refuses a file that is %s whole and changes nothing', async (_what, text, message) => {
    opened.mockResolvedValue({ name: 'f', text });
    await click('Import JSON');
    await waitFor(() => expect(status()).toBe(message));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(run.stores.projects.projects).toEqual([]);
  });
});
