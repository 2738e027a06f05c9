// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudStore } from '../../data/cloudStore';
import { memoryStores } from '../../stores/testing/memoryStores';
import { signInAndLoad } from '../../stores/testing/session';
import { FakeResizeObserver, withoutObjectUrls, idea, openProjectScreen, project } from './testing/screen';

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  withoutObjectUrls();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute('style');
});

const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const titles = () => $$('.idea-title, .idea-tile-title').map((element) => element.textContent);
const detailPane = () => $('.detail-pane');
const detailTitle = () => within(detailPane()!).getByPlaceholderText<HTMLInputElement>('Idea title...');
const cardOf = (text: string) => screen.getByText(text).closest<HTMLElement>('.idea-card, .idea-tile')!;
/** The button that selects the idea: its title. */
const openOf = (text: string) => screen.getByRole('button', { name: text });
const deleteOf = (text: string) => cardOf(text).querySelector<HTMLElement>('.idea-card-del')!;
const paneButton = (name: string) => within(detailPane()!).getByRole('button', { name });

const fourIdeas = project('p1', {
  name: 'Atlas',
  ideas: {
    features: [
      idea('a', 'Alpha', { description: 'first one', images: ['data:image/png;base64,AA'] }),
      idea('b', 'Beta'),
    ],
    design: [idea('c', 'Gamma', { done: true })],
    notes: [idea('d', 'Delta')],
  },
});

describe('choosing the view', () => {
  it('shows "Loading…" until the store has loaded, then the workspace', async () => {
    const { run } = await openProjectScreen([fourIdeas], 'p1', { load: false });
    expect($('.loading-screen')?.textContent).toBe('Loading…');
    await signInAndLoad(run.stores);
    expect($('.loading-screen')).toBeNull();
    expect(screen.getByText('Atlas')).toBeTruthy();
  });

  it('shows the not-found view for an unknown id, whose back button leads to "/"', async () => {
    await openProjectScreen([fourIdeas], 'nope');
    expect(screen.getByText('Project not found')).toBeTruthy();
    expect($('.tab-bar')).toBeNull();
    fireEvent.click(screen.getByText('← Back'));
    expect(screen.getByTestId('path').textContent).toBe('/');
  });

  it('follows the sync engine: shows a project merged in from the cloud, then the not-found view once another device deletes it', async () => {
    const run = memoryStores();
    void run.stores.projects.load();
    run.stores.sync.start();
    run.stores.session.start();
    await run.stores.session.signUp('ada@example.com', 'secret1');
    const uid = run.stores.session.user!.uid;
    await openProjectScreen(null, 'p1', { load: false, run });
    await waitFor(() => expect(screen.getByText('Project not found')).toBeTruthy());

    // Another device writes two projects and later deletes the open one.
    const otherDevice = new CloudStore(run.documents);
    await act(async () => {
      await otherDevice.writeProject(uid, fourIdeas);
      await otherDevice.writeProject(uid, project('p2'));
    });
    await waitFor(() => expect(screen.getByText('Atlas')).toBeTruthy(), { timeout: 2000 });
    await act(() => otherDevice.softDeleteProject(uid, 'p1'));
    await waitFor(() => expect(screen.getByText('Project not found')).toBeTruthy(), { timeout: 2000 });
  });
});

describe('header and tabs', () => {
  it.each([
    ['no ideas', project('p1'), null],
    ['one done idea out of four', fourIdeas, '1 of 4 completed'],
  ])('shows the progress line for a project with %s', async (_, shown, expected) => {
    await openProjectScreen([shown], 'p1');
    expect(screen.queryByText(/completed/)?.textContent ?? null).toBe(expected);
    expect($('.badge')?.textContent).toBe('In Progress');
  });

  it('counts each category on its tab, in the order of the categories', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    expect($$('.tab-btn').map((tab) => tab.textContent)).toEqual([
      '✨ Features2',
      '🎨 Design1',
      '🐛 Bugs0',
      '📝 Notes1',
    ]);
  });

  it('shows the emoji and the empty text of an empty category', async () => {
    await openProjectScreen([project('p1')], 'p1');
    fireEvent.click(screen.getByText(/Bugs/));
    expect(screen.getByText('🐛')).toBeTruthy();
    expect(screen.getByText('No ideas in «Bugs»')).toBeTruthy();
    expect($('.capsule-input')?.getAttribute('placeholder')).toBe('New bug...');
  });

  it('shows changes made elsewhere in the header, tabs and list at once', async () => {
    const { run } = await openProjectScreen([fourIdeas], 'p1');
    act(() => run.stores.projects.addIdea('p1', 'features', 'From elsewhere'));
    expect(titles()).toEqual(['From elsewhere', 'Alpha', 'Beta']);
    expect(screen.getByText('1 of 5 completed')).toBeTruthy();
    expect($('.tab-btn.active .tab-count')?.textContent).toBe('3');
  });
});

describe('quick add', () => {
  it.each([
    ['only spaces', '   ', '   ', ['Alpha', 'Beta']],
    ['text with spaces around it', '  Gamma ray  ', '', ['Gamma ray', 'Alpha', 'Beta']],
  ])('with %s', async (_, typed, left, expected) => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    const input = $('.capsule-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.submit(input.form!);
    expect(input.value).toBe(left);
    expect(titles()).toEqual(expected);
    expect(stored()!.ideas.features.map((i) => i.text)).toEqual(expected);
  });

  it('adds to the current category', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(screen.getByText(/Notes/));
    const input = $('.capsule-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'Remember this' } });
    fireEvent.click($('.capsule-send')!);
    expect(stored()!.ideas.notes.map((i) => i.text)).toEqual(['Remember this', 'Delta']);
    expect(stored()!.ideas.features).toHaveLength(2);
  });
});

describe('a long list', () => {
  const many = project('p1', {
    ideas: { features: Array.from({ length: 120 }, (_, i) => idea(`i${i}`, `Idea ${i}`)) },
  });
  const names = (first: number, last: number) =>
    Array.from({ length: last - first + 1 }, (_, i) => `Idea ${first + i}`);

  it('shows every card once and in order, in blocks of fifty, through an addition at the front and a deletion', async () => {
    await openProjectScreen([many], 'p1');
    await waitFor(() => expect(titles()).toHaveLength(120));
    expect(titles()).toEqual(names(0, 119));
    expect($$('.idea-list > .item-block').map((block) => block.children.length)).toEqual([50, 50, 20]);

    const input = $('.capsule-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'Newest' } });
    fireEvent.submit(input.form!);
    expect(titles()).toEqual(['Newest', ...names(0, 119)]);

    fireEvent.click(cardOf('Idea 70').querySelector('.idea-card-del')!);
    expect(titles()).toEqual(['Newest', ...names(0, 69), ...names(71, 119)]);
    expect($$('.idea-list > .item-block').map((block) => block.children.length)).toEqual([50, 50, 20]);
  });
});

describe('selection and the detail pane', () => {
  it('opens on a click, closes on a second click, and switches to another idea saving the edit', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    expect(detailPane()?.className).toBe('detail-pane');
    expect($('.pane-divider')).toBeNull();

    fireEvent.click(openOf('Alpha'));
    expect(detailPane()?.className).toBe('detail-pane open');
    expect(detailPane()?.style.width).toBe('420px');
    expect($('.pane-divider')).not.toBeNull();
    expect(cardOf('Alpha').className).toBe('idea-card selected');
    expect(detailTitle().value).toBe('Alpha');
    expect(within(detailPane()!).getByPlaceholderText<HTMLTextAreaElement>(/Describe the idea/).value).toBe(
      'first one',
    );

    fireEvent.change(detailTitle(), { target: { value: 'Alpha edited' } });
    fireEvent.click(openOf('Beta'));
    expect(detailTitle().value).toBe('Beta');
    fireEvent.click(openOf('Alpha edited'));
    expect(detailTitle().value).toBe('Alpha edited');

    fireEvent.click(openOf('Alpha edited'));
    expect(detailPane()?.className).toBe('detail-pane');
    expect(detailPane()?.style.width).toBe('');
    expect(detailPane()?.childElementCount).toBe(0);
  });

  it.each([
    ['the "✕" of the pane', () => fireEvent.click(screen.getByTitle('Close'))],
    ['a click on the current tab', () => fireEvent.click(screen.getByText(/Features/))],
    ['a click on another tab', () => fireEvent.click(screen.getByText(/Design/))],
  ])('closes on %s', async (_, close) => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Beta'));
    close();
    expect(detailPane()?.className).toBe('detail-pane');
  });

  // Each way out of the pane saves what was typed once, as "Save" would, and nothing when nothing was typed.
  it.each<[string, (view: Awaited<ReturnType<typeof openProjectScreen>>) => void]>([
    ['another idea clicked', () => fireEvent.click(openOf('Beta'))],
    ['the same idea clicked again', () => fireEvent.click(openOf('Alpha'))],
    ['the pane’s close', () => fireEvent.click(paneButton('Close'))],
    ['another tab', () => fireEvent.click(screen.getByRole('tab', { name: /Design/ }))],
    ['Ctrl+2', ({ shortcuts }) => act(() => void shortcuts.run({ kind: 'category', category: 'design' }))],
    ['Back', () => fireEvent.click(screen.getByText('← Back'))],
    ['the screen going', ({ unmount }) => unmount()],
    ['the window closing', ({ run }) => act(() => run.stores.edits.saveAll())],
    [
      'a sign-out, which takes the screen away at once',
      ({ run, unmount }) =>
        act(() => {
          run.stores.edits.saveAll();
          unmount();
        }),
    ],
  ])('keeps the typed text when the pane is left by %s', async (_, leave) => {
    for (const typed of [true, false]) {
      const view = await openProjectScreen([fourIdeas], 'p1');
      const updates = vi.spyOn(view.run.stores.projects, 'updateIdea');
      fireEvent.click(openOf('Alpha'));
      if (typed) {
        fireEvent.change(detailTitle(), { target: { value: 'Typed title' } });
        fireEvent.change(within(detailPane()!).getByPlaceholderText(/Describe the idea/), {
          target: { value: 'typed text' },
        });
      }
      leave(view);
      view.unmount();
      const written = { text: 'Typed title', description: 'typed text' };
      expect(updates.mock.calls).toEqual(typed ? [['p1', 'features', 'a', written]] : []);
      expect(view.stored()!.ideas.features[0]).toMatchObject(
        typed ? { ...written, images: ['data:image/png;base64,AA'] } : { text: 'Alpha', description: 'first one' },
      );
    }
  });

  it('toggles an idea by its check box without selecting it or closing the pane', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    const check = cardOf('Beta').querySelector('.idea-check')!;
    fireEvent.click(check);
    expect(stored()!.ideas.features[1]!.done).toBe(true);
    expect(cardOf('Beta').className).toBe('idea-card done');
    expect(check.className).toBe('idea-check done');
    expect(check.textContent).toBe('✓');
    expect(screen.getByText('Beta').closest('p')!.className).toBe('idea-title done');
    expect(detailTitle().value).toBe('Alpha');
  });

  it('acts by check box and "×" on the ideas of the tab shown after a change of tab', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(screen.getByText(/Notes/));
    fireEvent.click(cardOf('Delta').querySelector('.idea-check')!);
    expect(stored()!.ideas.notes[0]!.done).toBe(true);
    fireEvent.click(screen.getByText(/Design/));
    fireEvent.click(openOf('Gamma'));
    fireEvent.click(cardOf('Gamma').querySelector('.idea-card-del')!);
    expect(stored()!.ideas.design).toEqual([]);
    expect(detailPane()?.className).toBe('detail-pane');
    expect(stored()!.ideas.features.map((i) => i.done)).toEqual([false, false]);
  });

  it('deletes by "×" without touching the pane, unless the deleted idea is the selected one', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    fireEvent.click(cardOf('Beta').querySelector('.idea-card-del')!);
    expect(titles()).toEqual(['Alpha']);
    expect(detailTitle().value).toBe('Alpha');

    fireEvent.click(cardOf('Alpha').querySelector('.idea-card-del')!);
    expect(stored()!.ideas.features).toEqual([]);
    expect(detailPane()?.className).toBe('detail-pane');
  });

  it('saves the fields as they stand, an empty title included, only those changed, and stays open', async () => {
    const { run, stored } = await openProjectScreen([fourIdeas], 'p1');
    const updates = vi.spyOn(run.stores.projects, 'updateIdea');
    fireEvent.click(openOf('Beta'));
    fireEvent.change(detailTitle(), { target: { value: '' } });
    fireEvent.change(within(detailPane()!).getByPlaceholderText(/Describe the idea/), {
      target: { value: '  spaced  ' },
    });
    fireEvent.click(within(detailPane()!).getByText('Save'));
    // A second "Save" has nothing left to write.
    fireEvent.click(within(detailPane()!).getByText('Save'));
    expect(updates.mock.calls).toEqual([['p1', 'features', 'b', { text: '', description: '  spaced  ' }]]);
    expect(stored()!.ideas.features[1]).toMatchObject({ id: 'b', text: '', description: '  spaced  ' });
    expect(stored()!.ideas.features[1]!.images).toBeUndefined();
    expect(detailPane()?.className).toBe('detail-pane open');
    // The saved values are now the selection's: reselecting shows them.
    fireEvent.click($$('.idea-card .card-open')[1]!);
    fireEvent.click($$('.idea-card .card-open')[1]!);
    expect(detailTitle().value).toBe('');
  });

  it('deletes the selected idea from the pane and closes it', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    fireEvent.click(within(detailPane()!).getByText('Delete'));
    expect(stored()!.ideas.features.map((i) => i.id)).toEqual(['b']);
    expect(detailPane()?.className).toBe('detail-pane');
  });

  it('keeps the pane as filled when the idea changes or vanishes elsewhere', async () => {
    const { run, stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    act(() => run.stores.projects.updateIdea('p1', 'features', 'a', { text: 'Renamed elsewhere' }));
    expect(screen.getByText('Renamed elsewhere')).toBeTruthy();
    expect(detailTitle().value).toBe('Alpha');

    act(() => {
      run.stores.projects.deleteIdea('p1', 'features', 'a');
    });
    expect(detailPane()?.className).toBe('detail-pane open');
    fireEvent.click(within(detailPane()!).getByText('Save'));
    expect(stored()!.ideas.features.map((i) => i.id)).toEqual(['b']);
    fireEvent.click(within(detailPane()!).getByText('Delete'));
    expect(stored()!.ideas.features.map((i) => i.id)).toEqual(['b']);
    expect(detailPane()?.className).toBe('detail-pane');
  });
});

describe('dragging the handle', () => {
  const drag = (from: number, to: number) => {
    fireEvent.mouseDown($('.pane-divider')!, { clientX: from });
    fireEvent.mouseMove(window, { clientX: to });
  };

  it('widens the pane to the left and narrows it to the right, within 200 and 750', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    drag(800, 700);
    expect(detailPane()?.style.width).toBe('520px');
    fireEvent.mouseMove(window, { clientX: -5000 });
    expect(detailPane()?.style.width).toBe('750px');
    fireEvent.mouseMove(window, { clientX: 5000 });
    expect(detailPane()?.style.width).toBe('200px');
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientX: 0 });
    expect(detailPane()?.style.width).toBe('200px');
  });

  it('suppresses the press’s default action, so no text selection starts', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    expect(fireEvent.mouseDown($('.pane-divider')!, { clientX: 10 })).toBe(false);
  });

  it('keeps the width when the pane closes and reopens, but not when the screen is shown anew', async () => {
    const { unmount } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    drag(800, 500);
    fireEvent.mouseUp(window);
    fireEvent.click(screen.getByTitle('Close'));
    fireEvent.click(openOf('Beta'));
    expect(detailPane()?.style.width).toBe('720px');
    unmount();

    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Beta'));
    expect(detailPane()?.style.width).toBe('420px');
  });
});

describe('collapsing the idea pane', () => {
  it('counts as wide until measured, collapses below 200 px, and comes back when the detail pane closes', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    expect(titles()).toEqual(['Alpha', 'Beta']);

    FakeResizeObserver.report(199);
    expect(titles()).toEqual([]);
    expect($('.capsule-input-wrap')).toBeNull();
    const show = screen.getByTitle('Show idea list');
    expect(show.textContent).toBe('+');

    fireEvent.click(show);
    expect(detailPane()?.className).toBe('detail-pane');
    FakeResizeObserver.report(900);
    expect(titles()).toEqual(['Alpha', 'Beta']);
    expect($('.capsule-input-wrap')).not.toBeNull();
  });

  it('keeps the quick text through a collapse', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.change($('.capsule-input')!, { target: { value: 'half typed' } });
    FakeResizeObserver.report(120);
    FakeResizeObserver.report(200);
    expect(($('.capsule-input') as HTMLInputElement).value).toBe('half typed');
  });
});

describe('grid view', () => {
  const template = () => $('.idea-grid')?.style.gridTemplateColumns;
  const slider = () => $('.size-range') as HTMLInputElement | null;

  it('shows the card size slider only in grid mode, and keeps its value across list mode', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    expect(slider()).toBeNull();
    expect($('.idea-list')).not.toBeNull();

    fireEvent.click(screen.getByTitle('Grid view'));
    expect($('.idea-list')).toBeNull();
    expect(template()).toBe('repeat(auto-fill, minmax(200px, 1fr))');
    fireEvent.change(slider()!, { target: { value: '300' } });
    expect(template()).toBe('repeat(auto-fill, minmax(300px, 1fr))');

    fireEvent.click(screen.getByTitle('List view'));
    expect(slider()).toBeNull();
    fireEvent.click(screen.getByTitle('Grid view'));
    expect(slider()!.value).toBe('300');
    expect(screen.getByTitle('Grid view').className).toBe('view-btn active');
  });

  it('draws tiles with the first picture and an always visible "×", acting as cards do', async () => {
    const { stored } = await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(screen.getByTitle('Grid view'));
    const alpha = cardOf('Alpha');
    expect(alpha.className).toBe('idea-tile');
    expect(alpha.querySelector('img.idea-tile-img')?.getAttribute('src')).toBe('data:image/png;base64,AA');
    expect(alpha.querySelector('.idea-tile-desc')?.textContent).toBe('first one');
    expect(cardOf('Beta').querySelector('.idea-tile-img, .idea-tile-desc')).toBeNull();
    const remove = alpha.querySelector<HTMLElement>('.idea-card-del')!;
    expect([remove.style.opacity, remove.style.margin]).toEqual(['1', '0px']);

    fireEvent.click(openOf('Alpha'));
    expect(cardOf('Alpha').className).toBe('idea-tile selected');
    fireEvent.click(alpha.querySelector('.idea-check')!);
    expect(stored()!.ideas.features[0]!.done).toBe(true);
    expect(cardOf('Alpha').className).toBe('idea-tile done selected');
  });
});

describe('a long category', () => {
  const many = Array.from({ length: 150 }, (_, i) => idea(`n${i}`, `Idea ${i}`));

  it('shows its first ideas at once and then every idea in order, in either view', async () => {
    await openProjectScreen([project('p1', { ideas: { features: many } })], 'p1');
    expect(titles()[0]).toBe('Idea 0');
    await waitFor(() => expect(titles()).toEqual(many.map((i) => i.text)));
    fireEvent.click(screen.getByTitle('Grid view'));
    expect(titles()).toEqual(many.map((i) => i.text));
  });
});

describe('names of controls', () => {
  it('names every control by what it acts on, in the language shown', async () => {
    const { run } = await openProjectScreen([fourIdeas], 'p1');
    const named = (name: string) => screen.getByRole('button', { name });
    expect(named('Mark “Alpha” done')).toBe(cardOf('Alpha').querySelector('.idea-check'));
    expect(named('Delete “Beta”')).toBe(cardOf('Beta').querySelector('.idea-card-del'));
    expect(named('Add idea').getAttribute('type')).toBe('submit');

    act(() => run.stores.settings.save({ lang: 'de' }));
    fireEvent.click(cardOf('Alpha').querySelector('.idea-check')!);
    expect(named('„Alpha“ als nicht erledigt markieren')).toBe(cardOf('Alpha').querySelector('.idea-check'));
    expect(named('„Beta“ als erledigt markieren')).toBe(cardOf('Beta').querySelector('.idea-check'));
    expect(named('Idee hinzufügen')).toBeTruthy();
    fireEvent.click(openOf('Alpha'));
    expect(named('Bild 1 entfernen')).toBe($('.photo-remove'));
    expect(named('Schließen')).toBe($('.detail-header .btn-icon'));
    fireEvent.click(named('Rasteransicht'));
    expect(screen.getByRole('slider', { name: 'Kartengröße' })).toBe($('.size-range'));
    expect(named('Listenansicht').className).toBe('view-btn');
  });
});

describe('list cards', () => {
  it('preview the description and the number of pictures', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    expect([...cardOf('Alpha').querySelectorAll('.idea-preview')].map((p) => p.textContent)).toEqual([
      'first one',
      '📷 1',
    ]);
    expect(cardOf('Beta').querySelector('.idea-preview')).toBeNull();
  });
});

describe('an idea the cloud refuses', () => {
  it('is marked on its card and kept, and Retry sends it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { run, stored } = await openProjectScreen([fourIdeas], 'p1');
    let refusing = true;
    run.documents.refuse = (path) =>
      refusing && path.endsWith('/ideas/b')
        ? Object.assign(new Error('too large'), { code: 'invalid-argument' })
        : undefined;
    fireEvent.click(cardOf('Beta').querySelector('.idea-check')!);
    await waitFor(() =>
      expect(cardOf('Beta').querySelector('.idea-refused')?.textContent).toBe(
        '\u26a0 Not saved to the cloud Retry Discard',
      ),
    );
    expect(cardOf('Alpha').querySelector('.idea-refused')).toBeNull();
    expect(stored()!.ideas.features[1]!.done).toBe(true);

    refusing = false;
    fireEvent.click(within(cardOf('Beta')).getByText('Retry'));
    await waitFor(() => expect(cardOf('Beta').querySelector('.idea-refused')).toBeNull());
    expect(run.documents.get(['users', 'screen-user', 'projects', 'p1', 'ideas', 'b'])?.done).toBe(true);
    expect(stored()!.ideas.features[1]!.done).toBe(true);
  });
});

describe('from the keyboard', () => {
  const separator = () => screen.getByRole('separator', { name: 'Detail' });
  const key = (element: Element, name: string) => fireEvent.keyDown(element, { key: name });

  it('has one main and one h1, the project name, which takes the focus when the screen appears', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    expect($$('main')).toHaveLength(1);
    expect($$('h1').map((heading) => heading.textContent)).toEqual(['Atlas']);
    expect(document.activeElement).toBe($('h1'));
    expect($('main')!.contains($('.tab-bar'))).toBe(true);
  });

  it('moves the handle, a separator sized like the pane, by arrows, Home and End as a drag would, and keeps the width over closing', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(openOf('Alpha'));
    const handle = separator();
    expect(handle.tabIndex).toBe(0);
    expect(handle.getAttribute('aria-orientation')).toBe('vertical');
    expect(handle.getAttribute('aria-controls')).toBe(detailPane()!.id);
    expect([handle.getAttribute('aria-valuemin'), handle.getAttribute('aria-valuemax')]).toEqual(['200', '750']);
    const steps: [string, number][] = [
      ['ArrowLeft', 440],
      ['ArrowLeft', 460],
      ['ArrowRight', 440],
      ['Home', 200],
      ['ArrowRight', 200],
      ['End', 750],
      ['ArrowLeft', 750],
      ['ArrowRight', 730],
    ];
    for (const [name, width] of steps) {
      // Handled keys do not also scroll the pane.
      expect(key(separator(), name)).toBe(false);
      expect([name, separator().getAttribute('aria-valuenow'), detailPane()!.style.width]).toEqual([
        name,
        String(width),
        `${width}px`,
      ]);
    }
    expect(key(separator(), 'a')).toBe(true);
    expect(detailPane()!.style.width).toBe('730px');

    fireEvent.click(screen.getByTitle('Close'));
    fireEvent.click(openOf('Beta'));
    expect(detailPane()!.style.width).toBe('730px');
  });

  it('has tabs whose arrows, Home and End choose the category and move the focus, wrapping at the ends', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    const tab = (name: RegExp) => screen.getByRole('tab', { name });
    const panel = screen.getByRole('tabpanel');
    const steps: [string, RegExp, string[]][] = [
      ['ArrowRight', /Design/, ['Gamma']],
      ['ArrowRight', /Bugs/, []],
      ['End', /Notes/, ['Delta']],
      ['ArrowRight', /Features/, ['Alpha', 'Beta']],
      ['ArrowLeft', /Notes/, ['Delta']],
      ['Home', /Features/, ['Alpha', 'Beta']],
    ];
    tab(/Features/).focus();
    for (const [name, current, shown] of steps) {
      key(document.activeElement!, name);
      expect([name, document.activeElement]).toEqual([name, tab(current)]);
      expect(screen.getAllByRole('tab').filter((element) => element.getAttribute('aria-selected') === 'true')).toEqual([
        tab(current),
      ]);
      // Only the chosen tab is in the Tab order.
      expect(screen.getAllByRole('tab').map((element) => element.tabIndex)).toEqual(
        screen.getAllByRole('tab').map((element) => (element === tab(current) ? 0 : -1)),
      );
      expect(panel.getAttribute('aria-labelledby')).toBe(tab(current).id);
      expect(titles()).toEqual(shown);
    }
    expect(tab(/Features/).getAttribute('aria-controls')).toBe(panel.id);
  });

  // [case, category, idea opened from the keyboard first (or none), control pressed, where the focus ends]
  it.each<[string, RegExp, string | null, () => HTMLElement, string]>([
    ['the first card’s × gives it to the next card', /Features/, null, () => deleteOf('Alpha'), 'Beta'],
    ['the last card’s × gives it to the card before', /Features/, null, () => deleteOf('Beta'), 'Alpha'],
    ['the only card’s × gives it to the heading', /Design/, null, () => deleteOf('Gamma'), 'heading'],
    [
      'the pane’s close gives it back to the card that opened it',
      /Features/,
      'Alpha',
      () => paneButton('Close'),
      'Alpha',
    ],
    ['the pane’s delete gives it to the next card', /Features/, 'Alpha', () => paneButton('Delete'), 'Beta'],
  ])('keeps the keyboard focus on the page when %s', async (_name, category, opened, control, expected) => {
    await openProjectScreen([fourIdeas], 'p1');
    fireEvent.click(screen.getByRole('tab', { name: category }));
    // A key's click carries no pointer detail: the pane opens with its title focused.
    if (opened) fireEvent.click(openOf(opened), { detail: 0 });
    const pressed = control();
    pressed.focus();
    fireEvent.click(pressed);
    const focused = document.activeElement;
    expect(focused?.tagName === 'H1' ? 'heading' : focused?.textContent).toBe(expected);
  });

  it('opens an idea chosen by a key with its title focused, and leaves the focus where it is after a pointer click', async () => {
    await openProjectScreen([fourIdeas], 'p1');
    openOf('Beta').focus();
    fireEvent.click(openOf('Beta'), { detail: 1 });
    expect(document.activeElement).toBe(openOf('Beta'));
    expect(openOf('Beta').getAttribute('aria-pressed')).toBe('true');
    // A key's click carries no pointer detail.
    fireEvent.click(openOf('Alpha'), { detail: 0 });
    expect(document.activeElement).toBe(detailTitle());
    expect(detailTitle().value).toBe('Alpha');
    expect([openOf('Alpha'), openOf('Beta')].map((button) => button.getAttribute('aria-pressed'))).toEqual([
      'true',
      'false',
    ]);
  });
});
