import { act, render } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { emptyIdeas, type Idea, type IdeasMap, type Project } from '../../../data/records';
import { DATA_KEY } from '../../../data/storage';
import { StoresProvider } from '../../frame/stores';
import { memoryStores, type MemoryRun } from '../../frame/testing/memoryStores';
import { ProjectScreen } from '../ProjectScreen';

export function idea(id: string, text: string, fields: Partial<Idea> = {}): Idea {
  return { id, text, description: '', done: false, createdAt: 1, ...fields };
}

export function project(id: string, fields: Partial<Omit<Project, 'ideas'>> & { ideas?: Partial<IdeasMap> } = {}): Project {
  const { ideas, ...rest } = fields;
  return { id, name: `Project ${id}`, emoji: '🚀', status: 'dev', createdAt: 1, updatedAt: 1, ...rest, ideas: { ...emptyIdeas(), ...ideas } };
}

/** Stands in for the browser's ResizeObserver, which jsdom lacks; tests report the idea pane's width. */
export class FakeResizeObserver {
  static readonly live = new Set<FakeResizeObserver>();
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.live.add(this);
  }
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {
    FakeResizeObserver.live.delete(this);
  }
  static report(width: number): void {
    act(() => {
      for (const observer of FakeResizeObserver.live) {
        const entry = { contentRect: { width } } as ResizeObserverEntry;
        observer.callback([entry], observer as unknown as ResizeObserver);
      }
    });
  }
}

function Home() {
  return <p>home screen</p>;
}

function PathProbe() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

/**
 * Shows the project screen over the real stores, by default signed out with
 * `projects` as the stored list. `load: false` leaves the store as before its
 * first load; `projects: null` leaves the stores of `run` as they are.
 */
export function openProjectScreen(
  projects: Project[] | null,
  projectId: string,
  { load = true, run = memoryStores() }: { load?: boolean; run?: MemoryRun } = {},
) {
  if (projects) run.storage.setItem(DATA_KEY, JSON.stringify(projects));
  if (load) run.stores.projects.load();
  const view = render(
    <StoresProvider stores={run.stores}>
      <MemoryRouter initialEntries={[`/project/${projectId}`]}>
        <Routes>
          <Route path="/project/:id" element={<ProjectScreen projectId={projectId} />} />
          <Route path="/" element={<Home />} />
        </Routes>
        <PathProbe />
      </MemoryRouter>
    </StoresProvider>,
  );
  /** The project as the store holds it now. */
  const stored = (id = projectId) => run.stores.projects.projects.find((candidate) => candidate.id === id);
  return { ...view, run, stored };
}
