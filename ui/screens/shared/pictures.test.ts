import { describe, expect, it, vi } from 'vitest';
import { emptyIdeas, type Idea, type Project } from '../../data/records';
import {
  DOCUMENT_LIMIT_BYTES,
  encodeWithinBudget,
  fitWithin,
  keepsOriginal,
  MAX_EDGE_PX,
  QUALITY_STEPS,
  RECORD_PICTURE_BUDGET,
  remainingPictureBudget,
} from './pictures';

describe('fitWithin', () => {
  it.each([
    ['a landscape phone photo', 4032, 3024, 1600, 1200],
    ['a portrait phone photo', 3024, 4032, 1200, 1600],
    ['a square scan', 5000, 5000, 1600, 1600],
    ['a picture already small enough', 800, 600, 800, 600],
    ['a picture exactly at the limit', 1600, 900, 1600, 900],
    ['a strip too thin to round to a pixel', 20000, 3, 1600, 1],
  ])('%s', (_case, width, height, expectedWidth, expectedHeight) => {
    expect(fitWithin(width, height)).toEqual({ width: expectedWidth, height: expectedHeight });
  });
});

describe('encodeWithinBudget', () => {
  it('keeps the best quality that fits and encodes no further', () => {
    const sizes = new Map(QUALITY_STEPS.map((quality, index) => [quality, 1000 - index * 200]));
    const encode = vi.fn((quality: number) => 'x'.repeat(sizes.get(quality)!));
    expect(encodeWithinBudget(encode, 650)).toHaveLength(600);
    expect(encode.mock.calls.map(([quality]) => quality)).toEqual(QUALITY_STEPS.slice(0, 3));
  });

  it('takes an encoding exactly at the budget', () => {
    expect(encodeWithinBudget(() => 'x'.repeat(500), 500)).toHaveLength(500);
  });

  it('gives null when even the lowest quality is too large', () => {
    const encode = vi.fn(() => 'x'.repeat(501));
    expect(encodeWithinBudget(encode, 500)).toBeNull();
    expect(encode).toHaveBeenCalledTimes(QUALITY_STEPS.length);
  });
});

describe('keepsOriginal', () => {
  const small = { width: 640, height: 480 };
  it.each([
    ['a small picture within the budget', small, 30_000, 'image/png', 100_000, true],
    [
      'a picture larger than the edge limit',
      { width: MAX_EDGE_PX + 1, height: 10 },
      30_000,
      'image/png',
      100_000,
      false,
    ],
    // 75,000 bytes become 100,000 base64 characters, plus the prefix.
    ['a file whose data URL would pass the budget', small, 75_000, 'image/png', 100_000, false],
    ['a file of unknown type', small, 30_000, '', 100_000, false],
  ])('%s: %s', (_case, size, bytes, type, budget, kept) => {
    expect(keepsOriginal(size, bytes, type, budget)).toBe(kept);
  });
});

describe('the picture budget of a record', () => {
  it('is what the pictures already held leave, never below nothing', () => {
    expect(remainingPictureBudget([])).toBe(RECORD_PICTURE_BUDGET);
    expect(remainingPictureBudget(['a'.repeat(1000), 'b'.repeat(24)])).toBe(RECORD_PICTURE_BUDGET - 1024);
    expect(remainingPictureBudget(['a'.repeat(RECORD_PICTURE_BUDGET + 5)])).toBe(0);
  });

  // Upper bounds of the documents the cloud store writes: the JSON text of the
  // fields is longer than Firestore's own count of them.
  const LONG_TEXT = 'Ü'.repeat(20_000);
  const utf8 = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
  const PATH =
    'projects/demo-corvane/databases/(default)/documents/users/' + 'u'.repeat(128) + '/projects/' + 'p'.repeat(20);

  function filledPictures(count: number): string[] {
    const pictures: string[] = [];
    for (let i = 0; i < count; i++) {
      const room = remainingPictureBudget(pictures);
      pictures.push('data:image/webp;base64,' + 'A'.repeat(room / (count - i) - 23));
    }
    return pictures;
  }

  it.each([1, 3, 12])('keeps an idea with %i pictures filling the budget under the document limit', (count) => {
    const images = filledPictures(count);
    expect(remainingPictureBudget(images)).toBeLessThan(count + 1);
    const idea: Idea & { categoryId: string; projectId: string } = {
      id: 'i'.repeat(20),
      text: LONG_TEXT,
      description: LONG_TEXT,
      done: true,
      createdAt: Date.now(),
      updatedAt: Date.now(),
      images,
      categoryId: 'features',
      projectId: 'p'.repeat(20),
    };
    expect(utf8(idea) + PATH.length + 30).toBeLessThan(DOCUMENT_LIMIT_BYTES);
  });

  it('keeps a project whose icon fills the budget under the document limit', () => {
    const [icon] = filledPictures(1);
    const { ideas: _ideas, ...fields }: Project = {
      id: 'p'.repeat(20),
      name: LONG_TEXT,
      emoji: icon!,
      status: 'dev',
      description: LONG_TEXT,
      createdAt: Date.now(),
      updatedAt: Date.now(),
      ideas: emptyIdeas(),
    };
    expect(utf8(fields) + PATH.length).toBeLessThan(DOCUMENT_LIMIT_BYTES);
  });
});
