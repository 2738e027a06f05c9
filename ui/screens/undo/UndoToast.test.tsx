// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppFrame } from '../frame/AppFrame';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { UNDO_OFFER_MS } from './UndoToast';

let run: MemoryRun;

beforeEach(() => {
  run = memoryStores();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The list screen of a signed-in user with the projects named, in that order. */
async function listOf(...names: string[]): Promise<void> {
  run.auth.restore({ uid: 'u1', email: 'ada@example.com', displayName: null });
  window.history.pushState(null, '', '/');
  render(<AppFrame stores={run.stores} />);
  await act(async () => {});
  await waitFor(() => expect(run.stores.projects.loaded).toBe(true));
  const { projects } = run.stores;
  act(() => {
    for (const project of projects.projects) projects.deleteProject(project.id);
    for (const name of [...names].reverse()) projects.addProject(name, '🚀', 'idea', '');
  });
  // The screen loads on first use.
  await waitFor(() => expect(cardNames()).toEqual(names));
}

const cardNames = () => [...document.querySelectorAll('.card-open')].map((link) => link.textContent);
const toast = () => document.querySelector('.undo-toast');
const deleteCard = (name: string) => fireEvent.click(screen.getByRole('button', { name: `Delete “${name}”` }));
const pressCtrlZ = (target: EventTarget = document.body) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true }));
  });

describe('the offer to undo a deletion', () => {
  it('names the deleted project politely and puts it back in its place with the Undo button', async () => {
    await listOf('Atlas', 'Beacon', 'Comet');
    deleteCard('Beacon');
    expect(cardNames()).toEqual(['Atlas', 'Comet']);
    const offer = screen.getByRole('status');
    expect(offer.textContent).toBe('Deleted “Beacon”Undo');
    expect(offer.contains(document.activeElement)).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(cardNames()).toEqual(['Atlas', 'Beacon', 'Comet']);
    expect(toast()).toBeNull();
  });

  it('answers Ctrl+Z from anywhere but a text field, and only the newest deletion', async () => {
    await listOf('Atlas', 'Beacon', 'Comet');
    deleteCard('Atlas');
    deleteCard('Comet');
    expect(screen.getByRole('status').textContent).toContain('Comet');

    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    pressCtrlZ(field);
    expect(cardNames()).toEqual(['Beacon']);

    pressCtrlZ();
    expect(cardNames()).toEqual(['Beacon', 'Comet']);
    pressCtrlZ();
    expect(cardNames()).toEqual(['Beacon', 'Comet']);
    field.remove();
  });

  it('goes after its time, leaving the deletion, but waits while the pointer or the focus is on it', async () => {
    await listOf('Atlas', 'Beacon');
    vi.useFakeTimers();
    deleteCard('Atlas');
    const offer = screen.getByRole('status');
    fireEvent.mouseEnter(offer);
    act(() => {
      vi.advanceTimersByTime(UNDO_OFFER_MS * 2);
    });
    expect(toast()).not.toBeNull();
    fireEvent.mouseLeave(offer);
    act(() => screen.getByRole('button', { name: 'Undo' }).focus());
    act(() => {
      vi.advanceTimersByTime(UNDO_OFFER_MS * 2);
    });
    expect(toast()).not.toBeNull();
    act(() => screen.getByRole('button', { name: 'Undo' }).blur());
    act(() => {
      vi.advanceTimersByTime(UNDO_OFFER_MS - 100);
    });
    expect(toast()).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(toast()).toBeNull();
    expect(cardNames()).toEqual(['Beacon']);
    pressCtrlZ();
    expect(cardNames()).toEqual(['Beacon']);
  });
});
