import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useFixtureSite } from '../support/fixture';

const site = useFixtureSite('theme');

async function open(view: string, size = { width: 1200, height: 750 }): Promise<Page> {
  const page = await site.browser.newPage({ viewport: size });
  await page.goto(site.server.url(`/?view=${view}`));
  await page.waitForFunction(() => document.documentElement.dataset.theme !== undefined);
  return page;
}

function hexToRgb(hex: string): string {
  const [r, g, b] = [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

/** Computed style values of the first element matching each selector. */
function readStyles(page: Page, probes: ReadonlyArray<readonly [string, string]>): Promise<string[]> {
  return page.evaluate(
    (list) =>
      list.map(([selector, property]) => {
        const element = document.querySelector(selector);
        if (!element) throw new Error(`no element matches ${selector}`);
        return getComputedStyle(element).getPropertyValue(property);
      }),
    probes,
  );
}

describe('theme in Chromium', () => {
  it('recolours several elements at once on a theme switch, without a reload', async () => {
    const page = await open('settings');
    // Elements whose colours change without a transition.
    const probes = [
      ['body', 'background-color'],
      ['.header', 'background-color'],
      ['.settings-section', 'border-top-color'],
      ['.settings-label', 'color'],
      ['.settings-hint', 'color'],
      ['.toggle-group', 'background-color'],
    ] as const;
    const dark = ['#07090D', '#0D1018', '#151C2A', '#F0F2F5', '#3A4A60', '#07090D'].map(hexToRgb);
    const light = ['#F4F6FB', '#FFFFFF', '#E2E8F2', '#0D1118', '#8A9BB5', '#F4F6FB'].map(hexToRgb);
    expect(await readStyles(page, probes)).toEqual(dark);

    await page.evaluate(() => Object.assign(window, { stillTheSamePage: true }));
    await page.evaluate(() => window.themeFixture.save({ theme: 'light' }));
    expect(await readStyles(page, probes)).toEqual(light);
    expect(await page.evaluate(() => 'stillTheSamePage' in window)).toBe(true);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await page.close();
  });

  it('holds no rule keyed to the theme attribute and no media query', async () => {
    const page = await open('home');
    const offending = await page.evaluate(() => {
      const found: string[] = [];
      const walk = (rules: CSSRuleList) => {
        for (const rule of Array.from(rules)) {
          if (rule instanceof CSSMediaRule) found.push(`@media ${rule.conditionText}`);
          if (rule instanceof CSSStyleRule && rule.selectorText.includes('data-theme')) found.push(rule.selectorText);
          if ('cssRules' in rule) walk((rule as CSSGroupingRule).cssRules);
        }
      };
      for (const sheet of Array.from(document.styleSheets)) walk(sheet.cssRules);
      return found;
    });
    const ruleCount = await page.evaluate(() =>
      Array.from(document.styleSheets).reduce((sum, sheet) => sum + sheet.cssRules.length, 0),
    );
    expect(ruleCount).toBeGreaterThan(100);
    expect(offending).toEqual([]);
    await page.close();
  });

  it.each([
    ['#00AAFF', 'rgb(0, 0, 0)'],
    ['#AA44FF', 'rgb(255, 255, 255)'],
  ])('draws the active toggle in accent %s with text %s', async (accent, text) => {
    const page = await open('settings');
    await page.evaluate((color) => window.themeFixture.save({ accent: color }), accent);
    await expect
      .poll(() => readStyles(page, [['.toggle-btn.active', 'background-color'], ['.toggle-btn.active', 'color']]))
      .toEqual([hexToRgb(accent), text]);
    await page.close();
  });

  it('takes clicks on the controls through the background and keeps the choice on reload', async () => {
    const page = await open('settings');
    const canvas = await page.evaluate(() => {
      const layer = document.querySelector('canvas')!;
      const box = layer.getBoundingClientRect();
      return { box: [box.width, box.height], size: [layer.width, layer.height], events: getComputedStyle(layer).pointerEvents };
    });
    expect(canvas).toEqual({ box: [1200, 750], size: [1200, 750], events: 'none' });

    const lightButton = page.locator('.toggle-btn', { hasText: 'Light' });
    const box = (await lightButton.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await expect.poll(() => page.evaluate(() => window.themeFixture.settings().theme)).toBe('light');

    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    expect(await readStyles(page, [['body', 'background-color']])).toEqual([hexToRgb('#F4F6FB')]);
    await page.close();
  });

  it('draws dots and resizes the layer with the window', async () => {
    const page = await open('background');
    await page.waitForTimeout(300);
    const painted = await page.evaluate(() => {
      const layer = document.querySelector('canvas')!;
      const pixels = layer.getContext('2d')!.getImageData(0, 0, layer.width, layer.height).data;
      let count = 0;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i]! > 0) count++;
      return count;
    });
    expect(painted).toBeGreaterThan(28);
    await page.setViewportSize({ width: 960, height: 720 });
    await expect
      .poll(() => page.evaluate(() => [document.querySelector('canvas')!.width, document.querySelector('canvas')!.height]))
      .toEqual([960, 720]);
    await page.close();
  });

  it('never scrolls the window; the content areas scroll inside it', async () => {
    for (const view of ['home', 'project', 'settings']) {
      const page = await open(view, { width: 922, height: 712 });
      const scroller = view === 'project' ? '.idea-list' : '.main';
      const box = (await page.locator(scroller).boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, 600);
      await page.evaluate(() => window.scrollTo(0, 500));
      const state = await page.evaluate((selector) => {
        const area = document.querySelector(selector)!;
        return {
          windowScroll: [window.scrollX, window.scrollY],
          documentFits: document.documentElement.scrollHeight <= window.innerHeight,
          noScrollBar: window.innerWidth === document.documentElement.clientWidth,
          areaOverflows: area.scrollHeight > area.clientHeight,
        };
      }, scroller);
      expect(state, view).toEqual({
        windowScroll: [0, 0],
        documentFits: true,
        noScrollBar: true,
        areaOverflows: true,
      });
      await expect.poll(() => page.locator(scroller).evaluate((area) => area.scrollTop), { message: view }).toBeGreaterThan(0);
      await page.close();
    }
  });

  it.each([
    ['list', 'project', '.idea-card'],
    ['grid', 'grid', '.idea-tile'],
  ])('keeps every idea in %s mode whole and apart when the pane overflows', async (_, view, item) => {
    const page = await open(view, { width: 922, height: 712 });
    const layout = await page.evaluate((selector) => {
      const boxes = Array.from(document.querySelectorAll<HTMLElement>(selector));
      const squeezed = boxes.filter((box) => box.scrollHeight > box.clientHeight).length;
      const rects = boxes.map((box) => box.getBoundingClientRect());
      const overlapping = rects.filter((a, i) =>
        rects.some((b, j) => i !== j && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom),
      ).length;
      const pane = document.querySelector('.idea-pane')!.getBoundingClientRect();
      return { squeezed, overlapping, overflows: Math.max(...rects.map((r) => r.bottom)) > pane.bottom };
    }, item);
    expect(layout).toEqual({ squeezed: 0, overlapping: 0, overflows: true });
    await page.close();
  });

  it('fades disabled buttons, the Google button a little less', async () => {
    const page = await open('auth');
    const styles = await readStyles(page, [
      ['.auth-btn', 'opacity'],
      ['.auth-btn', 'cursor'],
      ['.auth-btn-google', 'opacity'],
      ['.auth-btn-google', 'cursor'],
    ]);
    expect(styles).toEqual(['0.4', 'not-allowed', '0.45', 'not-allowed']);
    await page.close();
  });

  it('shows a card delete button only on hover and cuts long texts with an ellipsis', async () => {
    const page = await open('home');
    const deleteButton = page.locator('.project-card').first().locator('.btn-delete');
    expect(await deleteButton.evaluate((button) => getComputedStyle(button).opacity)).toBe('0');
    await page.locator('.project-card').first().hover();
    await expect.poll(() => deleteButton.evaluate((button) => getComputedStyle(button).opacity)).toBe('1');

    const cut = await page.evaluate(() =>
      ['.user-email', '.project-card:nth-child(2) .card-name'].map((selector) => {
        const element = document.querySelector<HTMLElement>(selector)!;
        return {
          width: Math.round(element.getBoundingClientRect().width),
          overflows: element.scrollWidth > element.clientWidth,
          ellipsis: getComputedStyle(element).textOverflow,
          lines: Math.round(element.getBoundingClientRect().height / Number.parseFloat(getComputedStyle(element).lineHeight)),
        };
      }),
    );
    expect(cut[0]).toEqual({ width: 220, overflows: true, ellipsis: 'ellipsis', lines: 1 });
    expect(cut[1]).toMatchObject({ overflows: true, ellipsis: 'ellipsis', lines: 1 });
    await page.close();
  });
});
