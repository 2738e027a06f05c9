// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PictureImage, pictureBlob } from './PictureImage';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

describe('pictureBlob', () => {
  it('gives a base64 data URL\u2019s bytes with its type, and nothing for anything else', async () => {
    const blob = pictureBlob(PNG);
    expect(blob?.type).toBe('image/png');
    const bytes = await new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(blob!);
    });
    expect([...new Uint8Array(bytes)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    for (const other of ['data:image/svg+xml,<svg/>', 'data:image/png;base64,***', 'blob:corvane://localhost/x', '']) {
      expect(pictureBlob(other)).toBeNull();
    }
  });
});

describe('PictureImage', () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it('draws from an object URL while shown and revokes it when it goes or the picture changes', () => {
    let made = 0;
    const revoked: string[] = [];
    vi.stubGlobal(
      'URL',
      Object.assign(class extends URL {}, {
        createObjectURL: () => `blob:test/${++made}`,
        revokeObjectURL: (url: string) => revoked.push(url),
      }),
    );
    const { container, rerender, unmount } = render(<PictureImage picture={PNG} alt="" />);
    const image = () => container.querySelector('img');
    expect(image()?.getAttribute('src')).toBe('blob:test/1');
    expect(image()?.getAttribute('decoding')).toBe('async');

    rerender(<PictureImage picture={PNG.replace('=', 'A')} alt="" />);
    expect(revoked).toEqual(['blob:test/1']);
    expect(image()?.getAttribute('src')).toBe('blob:test/2');
    unmount();
    expect(revoked).toEqual(['blob:test/1', 'blob:test/2']);
  });

  it('draws from the data URL itself where object URLs are missing', () => {
    vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: undefined }));
    const { container } = render(<PictureImage picture={PNG} alt="" />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(PNG);
  });
});
