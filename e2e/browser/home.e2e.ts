import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useFixtureSite } from '../support/fixture';

const site = useFixtureSite('home');

async function open(query = ''): Promise<Page> {
  const page = await site.browser.newPage({ viewport: { width: 1200, height: 750 } });
  await page.goto(site.server.url(`/?${query}`));
  await page.waitForSelector('.project-grid');
  return page;
}

// Pictures are made in the page: `kind` "photo" is a smooth gradient with
// grain, like a camera picture; "noise" is random pixels, which no encoder can
// shrink much. Each is stored in window.made as a File.
declare global {
  interface Window {
    made: File;
  }
}

async function makePicture(page: Page, width: number, height: number, kind: 'photo' | 'noise', type = 'image/png'): Promise<void> {
  await page.evaluate(
    async ({ width, height, kind, type }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d')!;
      const gradient = context.createLinearGradient(0, 0, width, height);
      gradient.addColorStop(0, '#2a6');
      gradient.addColorStop(1, '#a3c');
      context.fillStyle = gradient;
      context.fillRect(0, 0, width, height);
      const pixels = context.getImageData(0, 0, width, height);
      let seed = 7;
      for (let i = 0; i < pixels.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        if (kind === 'noise') {
          pixels.data[i] = seed & 255;
          pixels.data[i + 1] = (seed >> 8) & 255;
          pixels.data[i + 2] = (seed >> 16) & 255;
        } else {
          const grain = (seed & 15) - 8;
          for (let c = 0; c < 3; c++) pixels.data[i + c] = Math.max(0, Math.min(255, pixels.data[i + c]! + grain));
        }
      }
      context.putImageData(pixels, 0, 0);
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), type, 0.95));
      window.made = new File([blob], `picture.${type.split('/')[1]}`, { type });
    },
    { width, height, kind, type },
  );
}

interface Imported {
  status: string;
  length: number;
  prefix: string;
  width: number;
  height: number;
  sameAsFile: boolean;
}

/** Imports window.made with the given budget and describes the result. */
function importMade(page: Page, budget?: number): Promise<Imported> {
  return page.evaluate(async (budget) => {
    const { importPicture, budget: recordBudget } = window.homeFixture;
    const result = await importPicture(window.made, budget ?? recordBudget);
    if (result.status !== 'added') return { status: result.status, length: 0, prefix: '', width: 0, height: 0, sameAsFile: false };
    const image = new Image();
    image.src = result.dataUrl;
    await image.decode();
    const original = await new Promise<string>((done) => {
      const reader = new FileReader();
      reader.onload = () => done(String(reader.result));
      reader.readAsDataURL(window.made);
    });
    return {
      status: result.status,
      length: result.dataUrl.length,
      prefix: result.dataUrl.slice(0, result.dataUrl.indexOf(',') + 1),
      width: image.naturalWidth,
      height: image.naturalHeight,
      sameAsFile: original === result.dataUrl,
    };
  }, budget);
}

describe('picture import in Chromium', () => {
  it.each([
    ['a landscape photo', 3200, 2400, 1600, 1200],
    ['a portrait photo', 2400, 3200, 1200, 1600],
  ])('shrinks %s to 1600 px on its longest edge, within the record budget', async (_case, width, height, w, h) => {
    const page = await open();
    await makePicture(page, width, height, 'photo', 'image/jpeg');
    const budget = await page.evaluate(() => window.homeFixture.budget);
    const result = await importMade(page);
    expect(result).toMatchObject({ status: 'added', prefix: 'data:image/webp;base64,', width: w, height: h, sameAsFile: false });
    expect(result.length).toBeLessThanOrEqual(budget);
    await page.close();
  });

  it('keeps a small picture byte for byte', async () => {
    const page = await open();
    await makePicture(page, 64, 48, 'photo');
    expect(await importMade(page)).toMatchObject({ status: 'added', prefix: 'data:image/png;base64,', width: 64, height: 48, sameAsFile: true });
    await page.close();
  });

  it('re-encodes a picture of allowed size whose file is larger than the room left', async () => {
    const page = await open();
    await makePicture(page, 800, 600, 'photo');
    const fileLength = await page.evaluate(() => window.made.size);
    const result = await importMade(page, fileLength);
    expect(result).toMatchObject({ status: 'added', width: 800, height: 600, sameAsFile: false });
    expect(result.length).toBeLessThanOrEqual(fileLength);
    await page.close();
  });

  it('reports a picture that cannot fit even at the lowest quality as too large', async () => {
    const page = await open();
    await makePicture(page, 400, 400, 'noise');
    expect((await importMade(page, 20_000)).status).toBe('too-large');
    await page.close();
  });

  it('reports a file that is no picture as unreadable', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.made = new File(['just some text'], 'notes.png', { type: 'image/png' });
    });
    expect((await importMade(page)).status).toBe('unreadable');
    await page.close();
  });
});

/** Hands window.made to the icon picker's file input as the chooser would. */
function chooseMade(page: Page): Promise<void> {
  return page.evaluate(() => {
    const input = document.querySelector<HTMLInputElement>('.emoji-picker-footer input[type="file"]')!;
    const transfer = new DataTransfer();
    transfer.items.add(window.made);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

describe('new project dialog in Chromium', () => {
  it('creates a project with a shrunk custom picture as its icon', async () => {
    const page = await open();
    await page.getByRole('button', { name: '+ New Project' }).click();
    await page.keyboard.type('Photo project');
    await makePicture(page, 3200, 2400, 'photo', 'image/jpeg');
    await chooseMade(page);
    await page.waitForSelector('.emoji-preview img.emoji-preview-img');
    expect(await page.locator('.emoji-btn.selected').count()).toBe(0);
    // Enter in the name field submits the form.
    await page.getByPlaceholder('Project name…').press('Enter');
    await page.getByTestId('location').waitFor();

    const icon = await page.evaluate(() => window.homeFixture.stores.projects.projects[0]!.emoji);
    expect(icon.startsWith('data:image/webp;base64,')).toBe(true);
    expect(icon.length).toBeLessThanOrEqual(await page.evaluate(() => window.homeFixture.budget));
    await page.close();
  });

  it('shows why a picture was not taken and keeps the icon', async () => {
    const page = await open();
    await page.getByRole('button', { name: '+ New Project' }).click();
    await makePicture(page, 1600, 1600, 'noise');
    await chooseMade(page);
    await page.getByRole('alert').waitFor();
    expect(await page.getByRole('alert').textContent()).toBe('This picture is too large to add, even after shrinking it.');
    expect(await page.locator('.emoji-btn.selected').textContent()).toBe('🧠');
    await page.close();
  });

  it('adds a line for Enter in the description and creates nothing', async () => {
    const page = await open();
    await page.getByRole('button', { name: '+ New Project' }).click();
    await page.keyboard.type('Lines');
    const description = page.getByPlaceholder('What is this project about?');
    await description.click();
    await page.keyboard.type('one');
    await page.keyboard.press('Enter');
    await page.keyboard.type('two');
    expect(await description.inputValue()).toBe('one\ntwo');
    expect(await page.locator('.modal').count()).toBe(1);
    await page.close();
  });

  it('shows a status explanation above its "?" only while the pointer is over it', async () => {
    const page = await open();
    await page.getByRole('button', { name: '+ New Project' }).click();
    const tip = page.locator('.status-tip-btn').nth(1);
    await tip.hover();
    const tooltip = page.locator('.status-tooltip');
    expect(await tooltip.textContent()).toBe('Actively in development — work is ongoing.');
    const [tipBox, tooltipBox] = await Promise.all([tip.boundingBox(), tooltip.boundingBox()]);
    expect(tooltipBox!.y + tooltipBox!.height).toBeLessThan(tipBox!.y);
    await page.mouse.move(5, 5);
    expect(await tooltip.count()).toBe(0);
    await page.close();
  });
});

describe('a long list of projects', () => {
  it('fills every row but the last, in order, across the blocks it is drawn in, also after the window widens', async () => {
    const page = await open('projects=130');
    const rows = () =>
      page.evaluate(() => {
        const cards = [...document.querySelectorAll<HTMLElement>('.project-card')];
        const perRow = new Map<number, number>();
        for (const card of cards) {
          const top = Math.round(card.getBoundingClientRect().top);
          perRow.set(top, (perRow.get(top) ?? 0) + 1);
        }
        return { names: cards.map((card) => card.querySelector('.card-name')?.textContent), counts: [...perRow.values()] };
      });
    const expectFullRows = async (columns: number) => {
      await page.waitForFunction(() => document.querySelectorAll('.project-card').length === 130);
      const { names, counts } = await rows();
      expect(names).toEqual(Array.from({ length: 130 }, (_, i) => `Project ${i}`));
      expect(counts.slice(0, -1).every((count) => count === columns)).toBe(true);
      expect(counts.at(-1)).toBe(130 - columns * (counts.length - 1));
    };

    await expectFullRows(4);
    await page.setViewportSize({ width: 1600, height: 750 });
    await page.waitForTimeout(300);
    await expectFullRows(5);
    await page.close();
  });
});

