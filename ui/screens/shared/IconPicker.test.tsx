// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PROJECT_EMOJI } from '../../theme';
import { IconPicker } from './IconPicker';
import { importPicture, RECORD_PICTURE_BUDGET, type PictureImport } from './pictures';
import { memoryStores, WithStores } from '../../stores/testing/memoryStores';

vi.mock('./pictures', async (original) => ({
  ...(await original<typeof import('./pictures')>()),
  importPicture: vi.fn(),
}));

const importMock = vi.mocked(importPicture);
const PICTURE = 'data:image/webp;base64,UklGRg==';

let changes: string[];

function Host({ initial }: { initial: string }) {
  const [icon, setIcon] = useState(initial);
  return (
    <IconPicker
      value={icon}
      onChange={(next) => {
        changes.push(next);
        setIcon(next);
      }}
    />
  );
}

function renderPicker(initial = '🧠') {
  render(
    <WithStores stores={memoryStores().stores}>
      <Host initial={initial} />
    </WithStores>,
  );
  return document.querySelector<HTMLInputElement>('input[type="file"]')!;
}

const selected = () => [...document.querySelectorAll('.emoji-btn.selected')].map((b) => b.textContent);
const preview = () => document.querySelector('.emoji-preview')!;
const message = () => screen.queryByRole('alert')?.textContent ?? null;

function choose(input: HTMLInputElement, files: File[]) {
  fireEvent.change(input, { target: { files } });
}

/** Resolves imports by hand, so their order can be chosen. */
function deferredImports() {
  const pending: Array<(result: PictureImport) => void> = [];
  importMock.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
  return pending;
}

beforeEach(() => {
  changes = [];
  importMock.mockReset();
});

afterEach(cleanup);

describe('IconPicker', () => {
  it('offers the project emoji in order and marks the current one', () => {
    renderPicker('🚀');
    expect([...document.querySelectorAll('.emoji-grid > button.emoji-btn')].map((b) => b.textContent)).toEqual(
      PROJECT_EMOJI,
    );
    expect(selected()).toEqual(['🚀']);
    expect(preview().textContent).toBe('🚀');

    fireEvent.click(screen.getByRole('button', { name: '🌊' }));
    expect(changes).toEqual(['🌊']);
    expect(selected()).toEqual(['🌊']);
    expect(preview().textContent).toBe('🌊');
  });

  it('opens the chooser for one picture through the hidden file input', () => {
    const input = renderPicker();
    expect(input.accept).toBe('image/*');
    expect(input.multiple).toBe(false);
    expect(input.style.display).toBe('none');
    const opened = vi.spyOn(input, 'click');
    fireEvent.click(screen.getByRole('button', { name: '📁 Custom image' }));
    expect(opened).toHaveBeenCalledOnce();
  });

  it('makes an imported picture the icon: preview picture, no emoji selected', async () => {
    importMock.mockResolvedValue({ status: 'added', dataUrl: PICTURE });
    const input = renderPicker();
    const file = new File(['x'], 'photo.jpg', { type: 'image/jpeg' });
    choose(input, [file]);
    await act(async () => {});

    expect(importMock).toHaveBeenCalledWith(file, RECORD_PICTURE_BUDGET);
    expect(changes).toEqual([PICTURE]);
    expect(preview().querySelector('img.emoji-preview-img')?.getAttribute('src')).toBe(PICTURE);
    expect(preview().querySelector('img')?.getAttribute('alt')).toBe('');
    expect(selected()).toEqual([]);
    // Cleared, so that choosing the same file again is reported again.
    expect(input.value).toBe('');
  });

  it.each([
    ['an unreadable file', { status: 'unreadable' } as const, null],
    [
      'a picture too large even when shrunk',
      { status: 'too-large' } as const,
      'This picture is too large to add, even after shrinking it.',
    ],
  ])('keeps the icon for %s', async (_case, result, shown) => {
    importMock.mockResolvedValue(result);
    const input = renderPicker('🔥');
    choose(input, [new File(['x'], 'a.png', { type: 'image/png' })]);
    await act(async () => {});
    expect(changes).toEqual([]);
    expect(selected()).toEqual(['🔥']);
    expect(message()).toBe(shown);
  });

  it('does nothing when the chooser is cancelled', async () => {
    const input = renderPicker();
    choose(input, []);
    await act(async () => {});
    expect(importMock).not.toHaveBeenCalled();
    expect(changes).toEqual([]);
  });

  it('removes the too-large message once another icon is chosen', async () => {
    importMock.mockResolvedValue({ status: 'too-large' });
    const input = renderPicker();
    choose(input, [new File(['x'], 'huge.png', { type: 'image/png' })]);
    await act(async () => {});
    expect(message()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '🎯' }));
    expect(message()).toBeNull();
  });

  it('lets the latest choice win over an import that finishes after it', async () => {
    const pending = deferredImports();
    const input = renderPicker();
    choose(input, [new File(['1'], 'slow.png', { type: 'image/png' })]);
    fireEvent.click(screen.getByRole('button', { name: '💡' }));
    await act(async () => pending[0]!({ status: 'added', dataUrl: PICTURE }));
    expect(changes).toEqual(['💡']);
    expect(selected()).toEqual(['💡']);

    choose(input, [new File(['2'], 'first.png', { type: 'image/png' })]);
    choose(input, [new File(['3'], 'second.png', { type: 'image/png' })]);
    await act(async () => pending[2]!({ status: 'added', dataUrl: `${PICTURE}2` }));
    await act(async () => pending[1]!({ status: 'added', dataUrl: `${PICTURE}1` }));
    expect(changes).toEqual(['💡', `${PICTURE}2`]);
  });
});
