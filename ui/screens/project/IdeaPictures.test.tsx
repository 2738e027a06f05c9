// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { importPicture, RECORD_PICTURE_BUDGET, type PictureImport } from '../shared/pictures';
import { FakeResizeObserver, withoutObjectUrls, idea, openProjectScreen, project } from './testing/screen';

// Decoding and shrinking need a real browser; here a file's name says what its import gives.
vi.mock('../shared/pictures', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../shared/pictures')>()),
  importPicture: vi.fn(),
}));

/** A picture of `size` characters, tagged so the test can tell pictures apart. */
const picture = (tag: string, size = 40) => `data:image/webp;base64,${tag}`.padEnd(size, 'A');

const importing = vi.mocked(importPicture);
const budgets: number[] = [];

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  withoutObjectUrls();
  budgets.length = 0;
  importing.mockImplementation(async (file, budget): Promise<PictureImport> => {
    budgets.push(budget);
    const [tag, size] = (file as File).name.split(':');
    if (tag === 'broken') return { status: 'unreadable' };
    const dataUrl = picture(tag ?? '', Number(size ?? 40));
    return dataUrl.length <= budget ? { status: 'added', dataUrl } : { status: 'too-large' };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const withPictures = project('p1', {
  ideas: { features: [idea('a', 'Alpha', { images: [picture('old')] }), idea('b', 'Beta')] },
});

const pane = () => within(document.querySelector<HTMLElement>('.detail-pane')!);
const thumbs = () =>
  [...document.querySelectorAll<HTMLImageElement>('.photo-thumb img')].map((img) => img.getAttribute('src'));
const chooser = () => document.querySelector<HTMLInputElement>('.detail-pane input[type=file]')!;

async function choose(...names: string[]) {
  const files = names.map((name) => new File(['x'], name, { type: 'image/png' }));
  await act(async () => {
    fireEvent.change(chooser(), { target: { files } });
  });
}

function open(text: string) {
  fireEvent.click(screen.getByText(text));
}

describe('pictures of the selected idea', () => {
  it('offers the chooser for pictures only, several at once, from the button and from the empty field', async () => {
    await openProjectScreen([withPictures], 'p1');
    open('Beta');
    expect([chooser().accept, chooser().multiple, chooser().style.display]).toEqual(['image/*', true, 'none']);
    const clicks = vi.spyOn(chooser(), 'click');
    fireEvent.click(pane().getByText('+ Add photo'));
    fireEvent.click(pane().getByText('Tap to add photos'));
    expect(clicks).toHaveBeenCalledTimes(2);
  });

  it('adds chosen pictures in order and skips a file that cannot be read; nothing is stored before "Save"', async () => {
    const { stored } = await openProjectScreen([withPictures], 'p1');
    open('Beta');
    await choose('one', 'broken', 'two');
    expect(thumbs()).toEqual([picture('one'), picture('two')]);
    expect(pane().queryByRole('alert')).toBeNull();
    expect(stored()!.ideas.features[1]!.images).toBeUndefined();

    fireEvent.click(pane().getByText('Save'));
    expect(stored()!.ideas.features[1]!.images).toEqual([picture('one'), picture('two')]);
  });

  it('saves two added and the first removed when the pane closes without "Save"', async () => {
    const { stored } = await openProjectScreen([withPictures], 'p1');
    open('Alpha');
    await choose('one', 'two');
    expect(thumbs()).toEqual([picture('old'), picture('one'), picture('two')]);
    fireEvent.click(document.querySelectorAll('.photo-remove')[0]!);
    expect(thumbs()).toEqual([picture('one'), picture('two')]);

    fireEvent.click(pane().getByTitle('Close'));
    expect(stored()!.ideas.features[0]!.images).toEqual([picture('one'), picture('two')]);
    open('Alpha');
    expect(thumbs()).toEqual([picture('one'), picture('two')]);
  });

  it('keeps a picture another device added while the pane was open, and shows it once saved', async () => {
    const { run, stored } = await openProjectScreen([withPictures], 'p1');
    open('Alpha');
    await choose('mine');
    fireEvent.click(document.querySelectorAll('.photo-remove')[0]!);
    act(() => run.stores.projects.updateIdea('p1', 'features', 'a', { images: [picture('old'), picture('theirs')] }));
    expect(thumbs()).toEqual([picture('mine')]);

    fireEvent.click(pane().getByText('Save'));
    expect(stored()!.ideas.features[0]!.images).toEqual([picture('theirs'), picture('mine')]);
    expect(thumbs()).toEqual([picture('theirs'), picture('mine')]);
  });

  it('gives each picture the room the ones before it left, and refuses one that cannot fit with a message', async () => {
    const half = Math.floor(RECORD_PICTURE_BUDGET / 2);
    await openProjectScreen([withPictures], 'p1');
    open('Beta');
    await choose(`first:${half}`, `second:${half}`, `third:${half}`);
    expect(budgets).toEqual([RECORD_PICTURE_BUDGET, RECORD_PICTURE_BUDGET - half, RECORD_PICTURE_BUDGET - 2 * half]);
    expect(thumbs()).toEqual([picture('first', half), picture('second', half)]);
    expect(pane().getByRole('alert').textContent).toBe('This picture is too large to add, even after shrinking it.');

    // The message goes with the next choice and with the selection; a removed picture frees its room.
    fireEvent.click(document.querySelectorAll('.photo-remove')[1]!);
    await choose('small');
    expect(pane().queryByRole('alert')).toBeNull();
    expect(thumbs()).toEqual([picture('first', half), picture('small')]);
    await choose(`huge:${RECORD_PICTURE_BUDGET + 1}`);
    expect(pane().getByRole('alert')).toBeTruthy();
    open('Alpha');
    expect(pane().queryByRole('alert')).toBeNull();
  });

  it('drops a picture whose import finishes after the pane moved to another idea', async () => {
    let finish: (result: PictureImport) => void = () => {};
    importing.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    await openProjectScreen([withPictures], 'p1');
    open('Beta');
    await choose('slow');
    open('Alpha');
    await act(async () => finish({ status: 'added', dataUrl: picture('slow') }));
    expect(thumbs()).toEqual([picture('old')]);
  });

  it('shows a picture large, and closes the viewer by the backdrop or "✕" but not by the picture', async () => {
    await openProjectScreen([withPictures], 'p1');
    open('Alpha');
    const viewed = () => document.querySelector<HTMLImageElement>(`body > div img[style*="90vw"]`);
    fireEvent.click(document.querySelector('.photo-thumb img')!);
    expect(viewed()?.getAttribute('src')).toBe(picture('old'));
    fireEvent.click(viewed()!);
    expect(viewed()).not.toBeNull();
    fireEvent.click(viewed()!.parentElement!);
    expect(viewed()).toBeNull();

    fireEvent.click(document.querySelector('.photo-thumb img')!);
    fireEvent.click(screen.getByText('✕', { selector: 'div[style*="fixed"] > button' }));
    expect(viewed()).toBeNull();
  });

  it('lets a slow import land in the idea it was chosen for', async () => {
    let finish: (result: PictureImport) => void = () => {};
    importing.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    await openProjectScreen([withPictures], 'p1');
    open('Beta');
    await choose('slow');
    fireEvent.change(pane().getByPlaceholderText('Idea title...'), { target: { value: 'Beta edited' } });
    await act(async () => finish({ status: 'added', dataUrl: picture('slow') }));
    await waitFor(() => expect(thumbs()).toEqual([picture('slow')]));
    expect(pane().getByPlaceholderText<HTMLInputElement>('Idea title...').value).toBe('Beta edited');
  });
});
