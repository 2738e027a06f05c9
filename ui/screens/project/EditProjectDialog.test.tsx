// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeResizeObserver, idea, openProjectScreen, project } from './testing/screen';

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const atlas = project('p1', {
  name: 'Atlas',
  emoji: '🚀',
  status: 'dev',
  description: 'Maps',
  ideas: { features: [idea('a', 'Alpha')] },
});

const dialog = () => within(document.querySelector<HTMLElement>('.modal')!);
const nameField = () => dialog().getByPlaceholderText<HTMLInputElement>('Project name…');
const descriptionField = () => dialog().getByPlaceholderText<HTMLTextAreaElement>('What is this project about?');
const selectedStatus = () => document.querySelector('.status-btn.selected')?.textContent;

function openDialog() {
  fireEvent.click(screen.getByText('Edit'));
}

describe('the edit dialog', () => {
  it('opens filled from the project, focused on the name, with no form that Enter could submit', async () => {
    await openProjectScreen([atlas], 'p1');
    openDialog();
    expect(dialog().getByText('Edit Project')).toBeTruthy();
    expect(nameField().value).toBe('Atlas');
    expect(document.activeElement).toBe(nameField());
    expect(nameField().required).toBe(false);
    expect(descriptionField().value).toBe('Maps');
    expect(document.querySelector('.emoji-btn.selected')?.textContent).toBe('🚀');
    expect(selectedStatus()).toBe('In Progress ?');
    expect(document.querySelector('.modal form')).toBeNull();
  });

  it('saves every field exactly as it stands, an empty name included, and closes', async () => {
    const { stored } = await openProjectScreen([atlas], 'p1');
    openDialog();
    fireEvent.change(nameField(), { target: { value: '' } });
    fireEvent.change(descriptionField(), { target: { value: '  roads and rivers  ' } });
    fireEvent.click(dialog().getByText('🌊'));
    fireEvent.click(dialog().getByText(/^Done/));
    fireEvent.click(dialog().getByText('Save'));

    expect(stored()).toMatchObject({ name: '', emoji: '🌊', description: '  roads and rivers  ', status: 'ready' });
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(document.querySelector('.badge')?.textContent).toBe('Done');
    expect(stored()!.ideas.features.map((i) => i.text)).toEqual(['Alpha']);
  });

  it.each([
    ['Cancel', () => fireEvent.click(dialog().getByText('Cancel'))],
    [
      'a click on the overlay',
      () => {
        const overlay = document.querySelector('.modal-overlay')!;
        fireEvent.mouseDown(overlay);
        fireEvent.click(overlay);
      },
    ],
  ])('closes on %s without saving, and the next "Edit" fills it afresh', async (_, close) => {
    const { stored } = await openProjectScreen([atlas], 'p1');
    openDialog();
    fireEvent.change(nameField(), { target: { value: 'Changed' } });
    fireEvent.click(dialog().getByText(/^Idea/));
    close();
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(stored()).toMatchObject({ name: 'Atlas', status: 'dev' });

    openDialog();
    expect(nameField().value).toBe('Atlas');
    expect(selectedStatus()).toBe('In Progress ?');
  });

  it('keeps its fields when the project changes elsewhere while it is open', async () => {
    const { run } = await openProjectScreen([atlas], 'p1');
    openDialog();
    act(() => run.stores.projects.updateProject('p1', { name: 'Renamed elsewhere' }));
    expect(document.querySelector('.header')?.textContent).toContain('Renamed elsewhere');
    expect(nameField().value).toBe('Atlas');
  });

  it('shows a picture icon as a picture in the header and in the preview', async () => {
    const icon = 'data:image/png;base64,iVBORw0KGgo=';
    await openProjectScreen([{ ...atlas, emoji: icon }], 'p1');
    const headerIcon = document.querySelector<HTMLImageElement>('.project-header-inner > img')!;
    expect([headerIcon.getAttribute('src'), headerIcon.style.width, headerIcon.style.objectFit]).toEqual([
      icon,
      '28px',
      'cover',
    ]);
    openDialog();
    expect(document.querySelector('.emoji-preview-img')?.getAttribute('src')).toBe(icon);
    expect(document.querySelector('.emoji-btn.selected')).toBeNull();
  });
});
