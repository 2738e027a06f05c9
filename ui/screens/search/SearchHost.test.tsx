// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthUser } from '../../data/services';
import { AppFrame } from '../frame/AppFrame';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: null };

let run: MemoryRun;

beforeEach(() => {
  run = memoryStores();
  // jsdom has no 2D context; the background then draws nothing.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  // jsdom lays nothing out; the active result is scrolled to all the same.
  Element.prototype.scrollIntoView = () => undefined;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The frame at `path` for `user`, with Ada's list holding one project and its ideas once she is signed in. */
async function open(path: string, user: AuthUser | null): Promise<{ projectId: string; ideaIds: string[] }> {
  run.auth.restore(user);
  window.history.pushState(null, '', path);
  render(<AppFrame stores={run.stores} />);
  await act(async () => {});
  if (!user) return { projectId: '', ideaIds: [] };
  await waitFor(() => expect(run.stores.projects.loaded).toBe(true));
  const { projects } = run.stores;
  let projectId = '';
  act(() => {
    // Only this test's project: a first start may have made the sample one.
    for (const project of projects.projects) projects.deleteProject(project.id);
    projectId = projects.addProject('Café Tracker', '☕', 'dev', 'Keeps notes');
    projects.addIdea(projectId, 'features', 'Export');
    projects.addIdea(projectId, 'bugs', 'Broken résumé');
  });
  const ideas = projects.projects.find((project) => project.id === projectId)?.ideas;
  const bug = ideas?.bugs[0];
  const feature = ideas?.features[0];
  if (!bug || !feature) throw new Error('the ideas were not added');
  act(() => projects.updateIdea(projectId, 'bugs', bug.id, { description: 'The Résumé page shows an error' }));
  return { projectId, ideaIds: [feature.id, bug.id] };
}

async function press(init: KeyboardEventInit): Promise<void> {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
  });
}
const searchDialog = () => screen.getByRole('dialog');
const field = () => within(searchDialog()).getByRole('combobox');
const options = () => within(searchDialog()).queryAllByRole('option');
const marks = () => [...document.querySelectorAll('[role="listbox"] mark')].map((mark) => mark.textContent);

describe('opening the search', () => {
  it.each([
    ['Ctrl+K', { key: 'k', code: 'KeyK', ctrlKey: true }],
    ['Ctrl+F', { key: 'f', code: 'KeyF', ctrlKey: true }],
    ['Ctrl+K on a Cyrillic layout', { key: 'л', code: 'KeyK', ctrlKey: true }],
  ])('%s opens it, named, with the field focused', async (_name, keys) => {
    await open('/', ADA);
    await press(keys);
    const dialog = await screen.findByRole('dialog', { name: 'Search' });
    expect(dialog).toBeTruthy();
    expect(document.activeElement).toBe(field());
    expect(field().getAttribute('aria-controls')).toBe(screen.getByRole('listbox').id);
  });

  it.each([
    ['K alone', { key: 'k', code: 'KeyK' }],
    ['Ctrl+Shift+K', { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true }],
    ['Ctrl+J', { key: 'j', code: 'KeyJ', ctrlKey: true }],
  ])('%s does not open it', async (_name, keys) => {
    await open('/', ADA);
    await press(keys);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is not there on the sign-in screen', async () => {
    await open('/login', null);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    expect(screen.queryByRole('combobox')).toBeNull();
  });

  it('does not open over another dialog', async () => {
    await open('/', ADA);
    await screen.findByText('+ New Project');
    fireEvent.click(screen.getByText('+ New Project'));
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await act(async () => {});
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
  });
});

describe('the results', () => {
  it('update as the person types, highlighted, grouped and counted in the live region', async () => {
    await open('/settings', ADA);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Search' });
    fireEvent.change(field(), { target: { value: 'RESUME' } });
    expect(marks()).toEqual(['résumé', 'Résumé']);
    expect(screen.getByRole('group', { name: 'Café Tracker' })).toBeTruthy();
    expect(options()).toHaveLength(1);
    expect(within(searchDialog()).getByRole('status').textContent).toBe('1 result');

    fireEvent.change(field(), { target: { value: 'e' } });
    expect(options().map((option) => option.textContent)).toEqual([
      'Open projectKeeps notes',
      'ExportFeatures',
      'Broken résuméBugsThe Résumé page shows an error',
    ]);
    expect(within(searchDialog()).getByRole('status').textContent).toBe('3 results');

    fireEvent.change(field(), { target: { value: 'zzz' } });
    expect(options()).toHaveLength(0);
    expect(within(searchDialog()).getByRole('status').textContent).toBe('Nothing found');
  });

  it('announce the count in the current language', async () => {
    run.stores.settings.save({ lang: 'ru' });
    await open('/', ADA);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Поиск' });
    fireEvent.change(field(), { target: { value: 'e' } });
    expect(within(searchDialog()).getByRole('status').textContent).toBe('3 результата');
  });

  it('are walked with the arrow keys, wrapping round', async () => {
    await open('/', ADA);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Search' });
    fireEvent.change(field(), { target: { value: 'e' } });
    const activeText = () => document.getElementById(field().getAttribute('aria-activedescendant') ?? '')?.textContent;
    const selected = () => options().filter((option) => option.getAttribute('aria-selected') === 'true').length;
    expect(activeText()).toBe('Open projectKeeps notes');
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(activeText()).toBe('ExportFeatures');
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    expect(activeText()?.startsWith('Broken résumé')).toBe(true);
    expect(selected()).toBe(1);
  });
});

describe('choosing a result', () => {
  it('Enter opens the project with the idea selected in its category', async () => {
    const { projectId, ideaIds } = await open('/', ADA);
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Search' });
    fireEvent.change(field(), { target: { value: 'resume' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await waitFor(() => expect(window.location.pathname).toBe(`/project/${projectId}`));
    expect(window.location.search).toBe(`?idea=${ideaIds[1]}`);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(document.querySelector('.tab-btn.active')?.textContent).toMatch(/Bugs/));
    expect(document.querySelector('.idea-card.selected .idea-title')?.textContent).toBe('Broken résumé');
    expect(document.querySelector<HTMLInputElement>('.detail-pane.open .detail-input')?.value).toBe('Broken résumé');
  });

  it('a click on another idea of the shown project selects that one instead', async () => {
    const { projectId, ideaIds } = await open('/', ADA);
    await act(async () => {
      window.history.pushState(null, '', `/project/${projectId}?idea=${ideaIds[1]}`);
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await waitFor(() => expect(document.querySelector('.tab-btn.active')?.textContent).toMatch(/Bugs/));
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Search' });
    fireEvent.change(field(), { target: { value: 'EXPORT' } });
    const [exportOption] = options();
    if (!exportOption) throw new Error('no result for "export"');
    fireEvent.click(exportOption);
    await waitFor(() => expect(window.location.search).toBe(`?idea=${ideaIds[0]}`));
    await waitFor(() => expect(document.querySelector('.tab-btn.active')?.textContent).toMatch(/Features/));
    expect(document.querySelector<HTMLInputElement>('.detail-pane.open .detail-input')?.value).toBe('Export');
  });

  it('Escape closes the search and gives the focus back', async () => {
    await open('/', ADA);
    const settingsButton = await screen.findByText('Settings');
    settingsButton.focus();
    await press({ key: 'f', code: 'KeyF', ctrlKey: true });
    await screen.findByRole('dialog', { name: 'Search' });
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(settingsButton);
    expect(window.location.pathname).toBe('/');
  });
});
