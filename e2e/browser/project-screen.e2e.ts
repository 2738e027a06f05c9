import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useFixtureSite } from '../support/fixture';

const site = useFixtureSite('project-screen');

async function open(size = { width: 1200, height: 750 }): Promise<Page> {
  const page = await site.browser.newPage({ viewport: size });
  await page.goto(site.server.url('/?project=p1'));
  await page.locator('.idea-card').first().waitFor();
  return page;
}

/** The pane's drawn width once its quarter-second ease has finished. */
async function settledWidth(page: Page, selector: string): Promise<number> {
  await page.waitForTimeout(350);
  return page.locator(selector).evaluate((element) => element.getBoundingClientRect().width);
}

/** Presses on the drag handle and moves the pointer to `x`, still pressed. */
async function dragHandleTo(page: Page, x: number): Promise<void> {
  const box = await page.locator('.pane-divider').boundingBox();
  if (!box) throw new Error('no drag handle');
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  await page.mouse.move(x, y, { steps: 8 });
}

describe('project screen in Chromium', () => {
  it('drags the detail pane to both bounds, keeps the width across closing, and selects no text', async () => {
    const page = await open();
    await page.getByText('Reminders', { exact: true }).click();
    expect(await settledWidth(page, '.detail-pane')).toBe(420);

    await dragHandleTo(page, 0);
    expect(await settledWidth(page, '.detail-pane')).toBe(750);
    await page.mouse.move(1199, 300, { steps: 8 });
    expect(await settledWidth(page, '.detail-pane')).toBe(200);
    await page.mouse.up();
    expect(await page.evaluate(() => String(getSelection()))).toBe('');

    await page.getByTitle('Close').click();
    // Closed, only its transparent one-pixel border is left.
    expect(await settledWidth(page, '.detail-pane')).toBeLessThanOrEqual(1);
    await page.getByText('Reminders', { exact: true }).click();
    expect(await settledWidth(page, '.detail-pane')).toBe(200);
    await page.close();
  });

  it('collapses the idea pane in a narrow window with a wide detail pane, and brings the list back', async () => {
    const page = await open({ width: 922, height: 712 });
    await page.getByText('Reminders', { exact: true }).click();
    // The handle moves while the pane eases open; take it once the pane is still.
    await settledWidth(page, '.detail-pane');
    await dragHandleTo(page, 0);
    await page.mouse.up();
    const show = page.getByTitle('Show idea list');
    await show.waitFor();
    expect(await page.locator('.idea-card, .capsule-input').count()).toBe(0);

    await show.click();
    await page.locator('.idea-card').first().waitFor();
    expect(await page.locator('.capsule-input').count()).toBe(1);
    expect(await page.locator('.detail-pane.open').count()).toBe(0);
    await page.close();
  });

  it('sets the tile columns from the card size slider', async () => {
    const page = await open();
    await page.getByTitle('Grid view').click();
    const columns = () =>
      page.locator('.idea-grid').evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
    const narrow = await columns();
    await page.locator('.size-range').fill('380');
    const wide = await columns();
    expect(narrow).toBeGreaterThan(wide);
    // The pane is 1200 px less 40 px of padding: tiles of at least 380 px fit twice with the gap.
    expect(wide).toBe(2);
    await page.close();
  });

  it('stops "Save" of an idea past the cloud limit with the message in view beside the button, and keeps the idea as it was', async () => {
    // A low window, so that the pictures of the idea make its pane's body scroll.
    const page = await open({ width: 1200, height: 560 });
    await page.getByText('Offline mode', { exact: true }).click();
    const description = page.locator('.detail-textarea');
    await description.fill('x'.repeat(1_100_000));
    await page.getByRole('button', { name: 'Save', exact: true }).click();

    const notice = page.locator('.detail-pane [role=alert]');
    expect(await notice.textContent()).toMatch(/^This idea is too large to save/);
    const shown = await notice.boundingBox();
    const footer = await page.locator('.detail-footer').boundingBox();
    if (!shown || !footer) throw new Error('the notice or the footer is not drawn');
    // Right above the buttons, outside the body that scrolls.
    const gap = footer.y - (shown.y + shown.height);
    expect(shown.height).toBeGreaterThan(0);
    expect(gap).toBeGreaterThanOrEqual(0);
    expect(gap).toBeLessThan(4);
    expect(footer.y + footer.height).toBeLessThanOrEqual(560);
    expect(await description.inputValue()).toHaveLength(1_100_000);

    await page.getByTitle('Close').click();
    await page.getByText('Offline mode', { exact: true }).click();
    expect(await description.inputValue()).toBe('Keep working without a connection and sync once it is back.');
    await page.close();
  });
});
