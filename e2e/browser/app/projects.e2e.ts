import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import {
  cardNames,
  createProject,
  eventually,
  localCopy,
  newAccount,
  openDevice,
  pathOf,
  projectCard,
  shot,
  signIn,
  signUp,
  sorted,
  useApp,
} from '../../support/app';
import { gradientPng, pngDataUrl } from '../../support/png';

const run = useApp();

const tab = (page: Page, name: string) => page.locator('.tab-btn', { hasText: name });
const tabCounts = (page: Page) => page.locator('.tab-btn .tab-count').allTextContents();
const titles = (page: Page) => page.locator('.idea-list .idea-title').allTextContents();
const progress = (page: Page) => page.locator('.project-title-block > span').allTextContents();
const emptyText = (page: Page) => page.locator('.idea-pane p').first().textContent();
const ideaCard = (page: Page, title: string) =>
  page.locator('.idea-card').filter({ has: page.locator('.idea-title').getByText(title, { exact: true }) });

async function quickAdd(page: Page, text: string): Promise<void> {
  await page.locator('.capsule-input').fill(text);
  await page.locator('.capsule-input').press('Enter');
}

/** The detail pane's drawn width, once its ease has run. */
/**
 * A digest of the pixels an image draws, or of a data URL's picture when one
 * is given: pictures of ideas are drawn from object URLs, so their addresses
 * do not tell them apart.
 */
function pixelDigest(image: Locator, dataUrl?: string): Promise<string> {
  return image.evaluate(async (element: HTMLImageElement, source) => {
    let drawn = element;
    if (source !== null) {
      drawn = new Image();
      drawn.src = source;
    }
    await drawn.decode();
    const canvas = document.createElement('canvas');
    canvas.width = drawn.naturalWidth;
    canvas.height = drawn.naturalHeight;
    const context = canvas.getContext('2d')!;
    context.drawImage(drawn, 0, 0);
    const digest = await crypto.subtle.digest('SHA-256', context.getImageData(0, 0, canvas.width, canvas.height).data);
    return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  }, dataUrl ?? null);
}

const detailWidth = (page: Page) =>
  page.locator('.detail-pane').evaluate((pane) => Math.round(pane.getBoundingClientRect().width));

/** Presses on the drag handle, moves the pointer to each stop's `x` and checks the width there, then lets go. */
async function dragHandle(page: Page, stops: ReadonlyArray<readonly [x: number, width: number]>): Promise<void> {
  const box = await page.locator('.pane-divider').boundingBox();
  if (!box) throw new Error('the drag handle is not shown');
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  for (const [x, width] of stops) {
    await page.mouse.move(x, y, { steps: 8 });
    await eventually(() => detailWidth(page)).toBe(width);
  }
  await page.mouse.up();
}

describe('working on projects in Chromium, against the emulators', () => {
  it(
    'signs up, builds a project with a picture and ideas in several categories, and finds it all again after signing in anew',
    { timeout: 240_000 },
    async () => {
      const { page, errors } = await openDevice(run);
      const account = newAccount('builder');
      const icon = gradientPng(48, 48, [20, 90, 200], [250, 200, 40]);
      const photo = gradientPng(64, 40, [200, 30, 60], [30, 200, 120]);
      // Several megabytes, like a phone's photo: more than a cloud document may hold.
      const bigPhoto = gradientPng(2400, 1600, [200, 120, 40], [40, 90, 200], 12);

      // Nobody is signed in: the project list sends the visitor to the sign-in screen.
      await eventually(() => pathOf(page)).toBe('/login');
      await signUp(page, account);
      expect(await page.locator('.user-email').textContent()).toBe(account.email);
      await eventually(() => page.locator('.sync-badge').textContent()).toBe('Synced');
      await shot(page, 'home-new-user');

      const id = await createProject(page, {
        name: '  Lighthouse  ',
        description: ' Keeps ships off the rocks ',
        icon,
        status: 'In Progress',
      });
      expect(pathOf(page)).toBe(`/project/${id}`);
      expect(await page.locator('.project-title-row > *').allTextContents()).toEqual(['Lighthouse', 'In Progress']);
      expect(await page.locator('.project-header-inner > img').getAttribute('src')).toBe(pngDataUrl(icon));
      expect(await progress(page)).toEqual([]);
      expect(await tabCounts(page)).toEqual(['0', '0', '0', '0']);

      // Ideas in four categories; the quick input trims, refuses blanks and puts the newest first.
      await quickAdd(page, '  Offline mode  ');
      await quickAdd(page, 'Keyboard shortcuts');
      await quickAdd(page, '   ');
      await eventually(() => titles(page)).toEqual(['Keyboard shortcuts', 'Offline mode']);
      expect(await page.locator('.capsule-input').inputValue()).toBe('   ');
      await page.locator('.capsule-input').fill('');

      await tab(page, 'Design').click();
      await eventually(() => emptyText(page)).toBe('No ideas in «Design»');
      expect(await page.locator('.capsule-input').getAttribute('placeholder')).toBe('New design...');
      await quickAdd(page, 'Dark palette');
      await tab(page, 'Bugs').click();
      await eventually(() => emptyText(page)).toBe('No ideas in «Bugs»');
      await quickAdd(page, 'Crash on empty name');
      await tab(page, 'Notes').click();
      await quickAdd(page, 'Ask Ada about sync');
      await eventually(() => tabCounts(page)).toEqual(['2', '1', '1', '1']);

      // Checking ideas off shows in the card and in the header's progress.
      await tab(page, 'Bugs').click();
      await ideaCard(page, 'Crash on empty name').locator('.idea-check').click();
      await tab(page, 'Features').click();
      const offline = ideaCard(page, 'Offline mode');
      await offline.locator('.idea-check').click();
      await eventually(() => offline.getAttribute('class')).toBe('idea-card done');
      expect(await offline.locator('.idea-check').textContent()).toBe('✓');
      await eventually(() => progress(page)).toEqual(['2 of 5 completed']);
      await offline.locator('.idea-check').click();
      await eventually(() => progress(page)).toEqual(['1 of 5 completed']);
      await offline.locator('.idea-check').click();
      await eventually(() => progress(page)).toEqual(['2 of 5 completed']);

      // Editing an idea in the detail pane: title, description and photos, kept by "Save".
      // The small photo is kept as it is; the large one is shrunk to 1600 px on its longest edge.
      await ideaCard(page, 'Keyboard shortcuts').click();
      const detail = page.locator('.detail-pane.open');
      expect(await detail.locator('input.detail-input').inputValue()).toBe('Keyboard shortcuts');
      await detail.locator('input.detail-input').fill('Keyboard shortcuts everywhere');
      await detail.locator('textarea.detail-input').fill('Ctrl+K opens the search');
      await detail.locator('input[type=file]').setInputFiles([
        { name: 'sketch.png', mimeType: 'image/png', buffer: photo },
        { name: 'photo.png', mimeType: 'image/png', buffer: bigPhoto },
      ]);
      const thumbs = detail.locator('.photo-thumb img');
      await eventually(() => thumbs.count()).toBe(2);
      expect(await pixelDigest(thumbs.first())).toBe(await pixelDigest(thumbs.first(), pngDataUrl(photo)));
      const shrunk = await thumbs.nth(1).evaluate(async (image: HTMLImageElement) => {
        await image.decode();
        return { width: image.naturalWidth, height: image.naturalHeight };
      });
      const shrunkPixels = await pixelDigest(thumbs.nth(1));
      expect(shrunk.width).toBe(1600);
      expect(Math.abs(shrunk.height - 1067)).toBeLessThanOrEqual(1);
      await shot(page, 'project-detail-pane');
      await detail.getByRole('button', { name: 'Save', exact: true }).click();
      const edited = ideaCard(page, 'Keyboard shortcuts everywhere');
      await eventually(() => edited.locator('.idea-preview').allTextContents()).toEqual([
        'Ctrl+K opens the search',
        '📷 2',
      ]);
      expect(await edited.getAttribute('class')).toBe('idea-card selected');

      // Deleting: by the card's "×", and by "Delete" in the detail pane.
      await tab(page, 'Design').click();
      await eventually(() => page.locator('.detail-pane.open').count()).toBe(0);
      await ideaCard(page, 'Dark palette').hover();
      await ideaCard(page, 'Dark palette').locator('.idea-card-del').click();
      await eventually(() => emptyText(page)).toBe('No ideas in «Design»');
      await tab(page, 'Notes').click();
      await ideaCard(page, 'Ask Ada about sync').click();
      await page.locator('.detail-pane.open').getByRole('button', { name: 'Delete', exact: true }).click();
      await eventually(() => emptyText(page)).toBe('No ideas in «Notes»');
      expect(await page.locator('.detail-pane.open').count()).toBe(0);
      await eventually(() => tabCounts(page)).toEqual(['2', '0', '1', '0']);
      await eventually(() => progress(page)).toEqual(['2 of 3 completed']);

      // Grid view: tiles with the first photo, and a card size that survives the list view.
      await tab(page, 'Features').click();
      await page.getByTitle('Grid view').click();
      const grid = page.locator('.idea-grid');
      await eventually(() => grid.locator('.idea-tile').count()).toBe(2);
      const tile = grid.locator('.idea-tile').filter({ hasText: 'Keyboard shortcuts everywhere' });
      expect(await pixelDigest(tile.locator('img.idea-tile-img'))).toBe(
        await pixelDigest(tile.locator('img.idea-tile-img'), pngDataUrl(photo)),
      );
      const slider = page.locator('.size-range');
      expect(await slider.inputValue()).toBe('200');
      const columns = () => grid.evaluate((element) => getComputedStyle(element).gridTemplateColumns.split(' ').length);
      const narrowColumns = await columns();
      await slider.fill('380');
      await eventually(() => grid.evaluate((element) => element.style.gridTemplateColumns)).toBe(
        'repeat(auto-fill, minmax(380px, 1fr))',
      );
      expect(await columns()).toBeLessThan(narrowColumns);
      await shot(page, 'project-grid-380');
      await page.getByTitle('List view').click();
      await eventually(() => page.locator('.card-size-slider').count()).toBe(0);
      await eventually(() => titles(page)).toEqual(['Keyboard shortcuts everywhere', 'Offline mode']);
      await page.getByTitle('Grid view').click();
      expect(await page.locator('.size-range').inputValue()).toBe('380');
      await page.getByTitle('List view').click();

      // The detail pane is 420 px wide, and the handle drags it between 750 and 200 px.
      await ideaCard(page, 'Offline mode').click();
      await eventually(() => detailWidth(page)).toBe(420);
      await dragHandle(page, [
        [0, 750],
        [1279, 200],
      ]);
      await page.getByTitle('Close').click();
      await ideaCard(page, 'Keyboard shortcuts everywhere').click();
      await eventually(() => detailWidth(page)).toBe(200);
      await page.getByTitle('Close').click();

      // Editing the project: the dialog starts from the project as it is.
      await page.getByRole('button', { name: 'Edit', exact: true }).click();
      const dialog = page.locator('.modal');
      expect(await dialog.locator('.modal-title').textContent()).toBe('Edit Project');
      expect(await dialog.getByPlaceholder('Project name…').inputValue()).toBe('Lighthouse');
      expect(await dialog.getByPlaceholder('What is this project about?').inputValue()).toBe(
        'Keeps ships off the rocks',
      );
      expect(await dialog.locator('img.emoji-preview-img').getAttribute('src')).toBe(pngDataUrl(icon));
      expect(await dialog.locator('.status-btn.selected').textContent()).toBe('In Progress ?');
      await dialog.getByPlaceholder('Project name…').fill('Lighthouse North');
      await dialog.locator('.status-btn', { hasText: 'Done' }).click();
      await shot(page, 'project-edit-dialog');
      await dialog.getByRole('button', { name: 'Save', exact: true }).click();
      await eventually(() => page.locator('.modal').count()).toBe(0);
      await eventually(() => page.locator('.project-title-row > *').allTextContents()).toEqual([
        'Lighthouse North',
        'Done',
      ]);

      // Back on the list, the card sums the project up.
      await page.getByRole('button', { name: '← Back' }).click();
      const card = projectCard(page, 'Lighthouse North');
      await eventually(() => card.locator('.card-meta').textContent()).toBe('Done2/3 done');
      expect(await card.locator('img.card-emoji-img').getAttribute('src')).toBe(pngDataUrl(icon));
      await eventually(() => cardNames(page)).toEqual(['Lighthouse North']);

      // Signing out removes this machine's copy, so all that shows after signing in came from the cloud.
      await eventually(() => page.locator('.sync-badge').textContent()).toBe('Synced');
      await page.getByRole('button', { name: 'Sign out', exact: true }).click();
      await eventually(() => pathOf(page)).toBe('/login');
      await eventually(() => localCopy(page)).toEqual([]);
      await signIn(page, account);
      await eventually(() => cardNames(page)).toEqual(['Lighthouse North']);
      const again = projectCard(page, 'Lighthouse North');
      await eventually(() => again.locator('.card-meta').textContent()).toBe('Done2/3 done');
      expect(await again.locator('img.card-emoji-img').getAttribute('src')).toBe(pngDataUrl(icon));

      await again.click();
      await eventually(() => pathOf(page)).toBe(`/project/${id}`);
      await eventually(() => tabCounts(page)).toEqual(['2', '0', '1', '0']);
      // From the cloud, ideas come oldest first.
      expect(sorted(await titles(page))).toEqual(['Keyboard shortcuts everywhere', 'Offline mode']);
      expect(await ideaCard(page, 'Offline mode').getAttribute('class')).toBe('idea-card done');
      expect(await ideaCard(page, 'Keyboard shortcuts everywhere').locator('.idea-preview').allTextContents()).toEqual([
        'Ctrl+K opens the search',
        '📷 2',
      ]);
      await ideaCard(page, 'Keyboard shortcuts everywhere').click();
      const kept = page.locator('.detail-pane.open .photo-thumb img');
      await eventually(() => kept.count()).toBe(2);
      expect([await pixelDigest(kept.first()), await pixelDigest(kept.nth(1))]).toEqual([
        await pixelDigest(kept.first(), pngDataUrl(photo)),
        shrunkPixels,
      ]);
      await tab(page, 'Bugs').click();
      expect(await ideaCard(page, 'Crash on empty name').getAttribute('class')).toBe('idea-card done');
      expect(errors).toEqual([]);
    },
  );

  it(
    'filters the list by status, deletes a project from its card, and keeps the others',
    { timeout: 180_000 },
    async () => {
      const { page, errors } = await openDevice(run);
      const account = newAccount('filter');
      await eventually(() => pathOf(page)).toBe('/login');
      await signUp(page, account);

      const made: Array<[string, 'Idea' | 'In Progress' | 'Done']> = [
        ['Atlas', 'Idea'],
        ['Beacon', 'In Progress'],
        ['Compass', 'Done'],
        ['Drift', 'Idea'],
      ];
      for (const [name, status] of made) {
        await createProject(page, { name, status, icon: '🚀' });
        await page.getByRole('button', { name: '← Back' }).click();
        await projectCard(page, name).waitFor();
      }
      // Newest first; the sample project of a first start is gone once the cloud's list arrives.
      await eventually(() => cardNames(page)).toEqual(['Drift', 'Compass', 'Beacon', 'Atlas']);
      const filters = page.locator('.filter-btn');
      expect(await filters.allTextContents()).toEqual(['All (4)', 'Idea', 'In Progress', 'Done']);

      const cases: Array<[string, string[]]> = [
        ['Idea', ['Drift', 'Atlas']],
        ['In Progress', ['Beacon']],
        ['Done', ['Compass']],
        ['All (4)', ['Drift', 'Compass', 'Beacon', 'Atlas']],
      ];
      for (const [filter, shown] of cases) {
        await filters.filter({ hasText: filter }).click();
        await eventually(() => page.locator('.filter-btn.active').textContent()).toBe(filter);
        await eventually(() => cardNames(page)).toEqual(shown);
      }

      // Deleting the only project of a filter leaves that filter's empty text; "All" still counts everything.
      await filters.filter({ hasText: 'In Progress' }).click();
      await projectCard(page, 'Beacon').hover();
      await projectCard(page, 'Beacon').getByTitle('Delete project').click();
      await eventually(() => cardNames(page)).toEqual([]);
      expect(await page.locator('.main > p.text-muted').textContent()).toBe('No In Progress projects.');
      expect(await filters.first().textContent()).toBe('All (3)');
      await shot(page, 'home-filter-empty');

      // The deletion reached the cloud: after signing in anew the project stays away.
      await filters.first().click();
      await eventually(() => page.locator('.sync-badge').textContent()).toBe('Synced');
      await page.getByRole('button', { name: 'Sign out', exact: true }).click();
      await signIn(page, account);
      await eventually(async () => sorted(await cardNames(page))).toEqual(['Atlas', 'Compass', 'Drift']);
      expect(errors).toEqual([]);
    },
  );

  it(
    'keeps an idea checked just before going back, when the list is changed again at once',
    { timeout: 180_000 },
    async () => {
      const { page, context, errors } = await openDevice(run, '/', { clock: true });
      await eventually(() => pathOf(page)).toBe('/login');
      await signUp(page, newAccount('quick'));
      await createProject(page, { name: 'Other' });
      await page.getByRole('button', { name: '← Back' }).click();
      await createProject(page, { name: 'Keep' });
      await quickAdd(page, 'Checked in passing');
      const stored = async () =>
        ((await localCopy(page))[0]?.projects ?? []).map(
          (project) => `${project.name}:${project.ideas.features.map((idea) => idea.done).join(',')}`,
        );
      await eventually(stored).toEqual(['Keep:false', 'Other:']);

      // A quick hand: check, back, and delete the other project, all within the store's
      // 300 ms save delay. The page's clock stands still meanwhile, so a slow machine
      // cannot stretch the three clicks past it.
      await context.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      await ideaCard(page, 'Checked in passing').locator('.idea-check').click();
      await page.getByRole('button', { name: '← Back' }).click();
      await projectCard(page, 'Other').hover();
      await projectCard(page, 'Other').getByTitle('Delete project').click();
      await eventually(() => cardNames(page)).toEqual(['Keep']);
      await context.clock.resume();

      await eventually(async () => (await stored()).length).toBe(1);
      await eventually(() => page.locator('.sync-badge').textContent()).toBe('Synced');
      expect(await stored()).toEqual(['Keep:true']);
      expect(await projectCard(page, 'Keep').locator('.card-count').textContent()).toBe('1/1 done');
      expect(errors).toEqual([]);
    },
  );
});
