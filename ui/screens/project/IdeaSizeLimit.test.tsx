// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ideaRoom } from '../../data/documentSize';
import { importPicture, RECORD_PICTURE_BUDGET, type PictureImport } from '../shared/pictures';
import { FakeResizeObserver, withoutObjectUrls, idea, openProjectScreen, project } from './testing/screen';

// Decoding and shrinking need a real browser; here a file's name gives the size of the picture it makes.
vi.mock('../shared/pictures', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../shared/pictures')>()),
  importPicture: vi.fn(),
}));

const TOO_LARGE =
  'This idea is too large to save: its text, description and pictures must stay under 1 MB together. Remove a picture or shorten the text.';

const picture = (tag: string, size: number) => `data:image/webp;base64,${tag}`.padEnd(size, 'A');

const importing = vi.mocked(importPicture);
const budgets: number[] = [];

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  withoutObjectUrls();
  budgets.length = 0;
  importing.mockImplementation(async (file, budget): Promise<PictureImport> => {
    budgets.push(budget);
    const [tag, size] = (file as File).name.split(':');
    const dataUrl = picture(tag ?? '', Number(size));
    return dataUrl.length <= budget ? { status: 'added', dataUrl } : { status: 'too-large' };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const beta = idea('b', 'Beta');
const atlas = project('p1', { ideas: { features: [idea('a', 'Alpha'), beta] } });

const pane = () => within(document.querySelector<HTMLElement>('.detail-pane')!);
const description = () => pane().getByPlaceholderText<HTMLTextAreaElement>(/Describe the idea/);
const thumbs = () =>
  [...document.querySelectorAll<HTMLImageElement>('.photo-thumb img')].map((img) => img.getAttribute('src'));
const alertText = () => pane().queryByRole('alert')?.textContent ?? null;

function describeAs(text: string) {
  fireEvent.change(description(), { target: { value: text } });
}

async function choose(...names: string[]) {
  const files = names.map((name) => new File(['x'], name, { type: 'image/png' }));
  await act(async () => {
    fireEvent.change(document.querySelector('.detail-pane input[type=file]')!, { target: { files } });
  });
}

async function openBeta() {
  const view = await openProjectScreen([atlas], 'p1');
  fireEvent.click(screen.getByText('Beta'));
  return view;
}

describe("an idea past the cloud's document limit", () => {
  it('is not saved: "Save" keeps the pane open with the message and the text, and writes nothing anywhere', async () => {
    const { stored, run } = await openBeta();
    const big = 'x'.repeat(1_100_000);
    describeAs(big);
    const writesBefore = run.documents.writes.length;
    await act(async () => {
      fireEvent.click(pane().getByText('Save'));
    });

    expect(alertText()).toBe(TOO_LARGE);
    expect(document.querySelector('.detail-pane')?.className).toBe('detail-pane open');
    expect(description().value).toBe(big);
    expect(stored()!.ideas.features[1]).toEqual(beta);
    expect(run.documents.writes.slice(writesBefore)).toEqual([]);

    // The message stays while the text is still too long and goes once it fits; then "Save" saves.
    describeAs(big.slice(1));
    expect(alertText()).toBe(TOO_LARGE);
    describeAs('short again');
    expect(alertText()).toBeNull();
    fireEvent.click(pane().getByText('Save'));
    expect(stored()!.ideas.features[1]!.description).toBe('short again');
  });

  it('refuses a picture the document has no room for, shrinking the next one to the room that is left', async () => {
    const { stored } = await openBeta();
    const long = 'x'.repeat(1_000_000);
    describeAs(long);
    const room = ideaRoom('p1', 'features', { ...beta, description: long, images: [] }) - 1;
    expect(room).toBeLessThan(60_000);

    await choose('wide:60000');
    expect(budgets).toEqual([room]);
    expect(thumbs()).toEqual([]);
    expect(alertText()).toBe(TOO_LARGE);

    // A picture that fits the room is added, and with it the idea still saves.
    await choose(`small:${room}`);
    expect(thumbs()).toEqual([picture('small', room)]);
    expect(alertText()).toBeNull();
    fireEvent.click(pane().getByText('Save'));
    expect(stored()!.ideas.features[1]!.images).toEqual([picture('small', room)]);
  });

  it('refuses a picture whose import ends after the text grew past the room it was given', async () => {
    let finish: (result: PictureImport) => void = () => {};
    importing.mockImplementationOnce(async (_, budget) => {
      budgets.push(budget);
      return new Promise((resolve) => (finish = resolve));
    });
    await openBeta();
    await choose('slow');
    expect(budgets).toEqual([RECORD_PICTURE_BUDGET]);

    describeAs('x'.repeat(1_030_000));
    await act(async () => finish({ status: 'added', dataUrl: picture('slow', 30_000) }));
    expect(thumbs()).toEqual([]);
    expect(alertText()).toBe(TOO_LARGE);
    expect(description().value).toHaveLength(1_030_000);
  });
});

describe('quick add of a title past the limit', () => {
  it('adds nothing, keeps the text and says why until the text changes', async () => {
    const { stored } = await openProjectScreen([atlas], 'p1');
    const input = document.querySelector<HTMLInputElement>('.capsule-input')!;
    const title = 'y'.repeat(1_100_000);
    fireEvent.change(input, { target: { value: title } });
    fireEvent.submit(input.form!);

    expect(input.value).toBe(title);
    expect(screen.getByRole('alert').textContent).toBe(TOO_LARGE);
    expect(stored()!.ideas.features.map((i) => i.text)).toEqual(['Alpha', 'Beta']);

    fireEvent.change(input, { target: { value: 'Gamma' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.submit(input.form!);
    expect(stored()!.ideas.features.map((i) => i.text)).toEqual(['Gamma', 'Alpha', 'Beta']);
  });
});

describe("leaving an idea past the cloud's document limit", () => {
  const big = 'x'.repeat(1_100_000);
  const title = () => pane().getByPlaceholderText<HTMLInputElement>('Idea title...');

  async function openTooLarge() {
    const view = await openBeta();
    fireEvent.change(title(), { target: { value: 'Beta 2' } });
    describeAs(big);
    return view;
  }

  it.each<[string, (view: Awaited<ReturnType<typeof openProjectScreen>>) => void]>([
    ['another idea clicked', () => fireEvent.click(screen.getByText('Alpha'))],
    ['the same idea clicked again', () => fireEvent.click(screen.getByText('Beta'))],
    ['the pane’s close', () => fireEvent.click(pane().getByTitle('Close'))],
    ['another tab', () => fireEvent.click(screen.getByRole('tab', { name: /Design/ }))],
    ['Ctrl+2', ({ shortcuts }) => act(() => void shortcuts.run({ kind: 'category', category: 'design' }))],
    ['Back', () => fireEvent.click(screen.getByText('← Back'))],
  ])(
    'is stopped when left by %s: the pane stays on the idea with the notice, and nothing is written',
    async (_, leave) => {
      const view = await openTooLarge();
      const updates = vi.spyOn(view.run.stores.projects, 'updateIdea');
      leave(view);

      expect(alertText()).toBe(TOO_LARGE);
      expect([title().value, description().value]).toEqual(['Beta 2', big]);
      expect(screen.getByRole('tab', { selected: true }).textContent).toMatch(/Features/);
      expect(screen.getByTestId('path').textContent).toBe('/project/p1');
      expect(updates).not.toHaveBeenCalled();
    },
  );

  it('saves the fields that fit when the window closes, and keeps the rest in the pane with the notice', async () => {
    const { run, stored } = await openTooLarge();
    act(() => run.stores.edits.saveAll());
    expect(stored()!.ideas.features[1]).toMatchObject({ text: 'Beta 2', description: '' });
    expect(alertText()).toBe(TOO_LARGE);
    expect(description().value).toBe(big);

    // Should the window stay, the rest is saved once it fits.
    describeAs('short');
    fireEvent.click(pane().getByTitle('Close'));
    expect(stored()!.ideas.features[1]).toMatchObject({ text: 'Beta 2', description: 'short' });
  });

  it('saves the fields that fit when the screen goes', async () => {
    const { unmount, stored } = await openTooLarge();
    unmount();
    expect(stored()!.ideas.features[1]).toMatchObject({ text: 'Beta 2', description: '' });
  });
});
