// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkProject, CorrectionLog } from '../data/recordCheck';
import type { Project } from '../data/records';
import { HomeScreen } from './home/HomeScreen';
import { ProjectScreen } from './project/ProjectScreen';
import { FakeResizeObserver } from './project/testing/screen';
import { memoryStores, WithStores } from '../stores/testing/memoryStores';

// Records as another client or a damaged copy may hold them, put through the
// check every record passes on its way in, then shown by the two screens that
// draw projects and ideas.

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';

const sound = {
  id: 'p1',
  name: 'Atlas',
  emoji: '🚀',
  status: 'dev',
  createdAt: 1,
  updatedAt: 1,
  ideas: { features: [], design: [], bugs: [], notes: [] },
};

const idea = (id: string, fields: Record<string, unknown>) => ({
  id,
  text: id,
  description: '',
  done: false,
  createdAt: 1,
  ...fields,
});

interface Shown {
  name: string;
  /** The icon's text, or the address of its picture. */
  icon: string;
  status: string;
  /** The card's "done" count, if it shows one. */
  count: string | null;
  /** Idea titles in the first category, and the picture counts their cards show. */
  titles: string[];
  pictures: string[];
}

const CASES: [string, unknown, Shown][] = [
  [
    'a name that is a map',
    { ...sound, name: { en: 'Atlas' } },
    { name: '', icon: '🚀', status: 'In Progress', count: null, titles: [], pictures: [] },
  ],
  [
    'an emoji that is a number and an unknown status',
    { ...sound, emoji: 128640, status: 'shipped' },
    { name: 'Atlas', icon: '📁', status: 'Idea', count: null, titles: [], pictures: [] },
  ],
  [
    'an icon that is a data URL but no picture',
    { ...sound, emoji: 'data:text/html,<b>hi</b>' },
    { name: 'Atlas', icon: '📁', status: 'In Progress', count: null, titles: [], pictures: [] },
  ],
  [
    'a picture for its icon and fields no project has',
    { ...sound, emoji: PICTURE, owner: 'u1', colour: 'red' },
    { name: 'Atlas', icon: PICTURE, status: 'In Progress', count: null, titles: [], pictures: [] },
  ],
  [
    'ideas whose text is a map and whose pictures are a string or foreign addresses',
    {
      ...sound,
      ideas: {
        ...sound.ideas,
        features: [
          idea('i1', { text: { en: 'Milk' }, images: PICTURE, done: 'yes' }),
          idea('i2', {
            text: 'Bread',
            images: [PICTURE, 'http://example.com/a.png', 'javascript:alert(1)'],
            done: true,
          }),
          'not an idea',
          idea('i3', { id: 7, text: 'No id' }),
        ],
      },
    },
    { name: 'Atlas', icon: '🚀', status: 'In Progress', count: '1/2 done', titles: ['', 'Bread'], pictures: ['📷 1'] },
  ],
  [
    'no ideas map at all',
    { ...sound, ideas: undefined },
    { name: 'Atlas', icon: '🚀', status: 'In Progress', count: null, titles: [], pictures: [] },
  ],
];

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function checked(value: unknown): Project {
  const project = checkProject(value, 'test/p1', undefined, new CorrectionLog(() => {}));
  if (!project) throw new Error('the check dropped the record');
  return project;
}

/** Shows `path` with the project store holding `projects` as its loaded list. */
function show(path: string, projects: Project[]) {
  const stores = memoryStores().stores;
  vi.spyOn(stores.projects, 'getSnapshot').mockReturnValue({
    ...stores.projects.getSnapshot(),
    projects,
    loaded: true,
  });
  render(
    <WithStores stores={stores} path={path}>
      <Routes>
        <Route path="/" element={<HomeScreen />} />
        <Route path="/project/p1" element={<ProjectScreen projectId="p1" />} />
      </Routes>
    </WithStores>,
  );
}

const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((element) => element.textContent);
/** An icon as shown: the address of its picture, or its text. */
const icon = (selector: string) => {
  const element = document.querySelector(selector);
  return element instanceof HTMLImageElement ? element.getAttribute('src') : (element?.textContent ?? null);
};

describe.each(CASES)('a project with %s, once checked', (_case, value, shown) => {
  it('shows its corrected values on its card in the project list', () => {
    show('/', [checked(value)]);
    expect({
      name: text('.project-card .card-name'),
      icon: icon('.project-card .card-body > :first-child'),
      status: text('.project-card .status-chip'),
      count: text('.project-card .card-count'),
    }).toEqual({ name: shown.name, icon: shown.icon, status: shown.status, count: shown.count });
  });

  it('shows its corrected values on its own screen', () => {
    show('/project/p1', [checked(value)]);
    expect({
      name: text('.project-title-row > h1'),
      icon: icon('.project-header-inner > :first-child'),
      status: text('.project-title-row .badge'),
      titles: texts('.idea-title, .idea-tile-title'),
      pictures: texts('.idea-preview').filter((preview) => preview.startsWith('📷')),
    }).toEqual({
      name: shown.name,
      icon: shown.icon,
      status: shown.status,
      titles: shown.titles,
      pictures: shown.pictures,
    });
  });
});
