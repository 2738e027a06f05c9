import { vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { emptyIdeas, type Idea, type IdeasMap, type Project } from '../../../data/records';
import { CURRENT_UID_KEY, DATA_KEY, MIGRATED_KEY } from '../../../data/storage';
import { StoresProvider } from '../../../stores/hooks';
import { memoryStores, type MemoryRun } from '../../../stores/testing/memoryStores';
import { signInAndLoad } from '../../../stores/testing/session';
import { ShortcutRegistry } from '../../shortcuts/registry';
import { ShortcutContext } from '../../shortcuts/useShortcut';
import { ProjectScreen } from '../ProjectScreen';

export function idea(id: string, text: string, fields: Partial<Idea> = {}): Idea {
  return { id, text, description: '', done: false, createdAt: 1, ...fields };
}

export function project(
  id: string,
  fields: Partial<Omit<Project, 'ideas'>> & { ideas?: Partial<IdeasMap> } = {},
): Project {
  const { ideas, ...rest } = fields;
  return {
    id,
    name: `Project ${id}`,
    emoji: '🚀',
    status: 'dev',
    createdAt: 1,
    updatedAt: 1,
    ...rest,
    ideas: { ...emptyIdeas(), ...ideas },
  };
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
        observer.callback([entry], observer);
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
 * Takes object URLs away for a test, so that pictures are drawn straight from
 * their data URLs and a test can tell them apart by `src`; undone by
 * vi.unstubAllGlobals.
 */
export function withoutObjectUrls(): void {
  vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: undefined }));
}

export const SCREEN_USER = { uid: 'screen-user', email: 'user@example.com', displayName: null };

/**
 * Shows the project screen over the real stores, signed in with `projects` as
 * that user's list on this device. `load: false` leaves the session unstarted,
 * so the list is not loaded; `projects: null` leaves the stores of `run` as they are.
 * `shortcuts` runs the screen's shortcuts as the key map would after a key press.
 */
export async function openProjectScreen(
  projects: Project[] | null,
  projectId: string,
  { load = true, run = memoryStores() }: { load?: boolean; run?: MemoryRun } = {},
) {
  if (projects) {
    // Seeded as an earlier version kept it: the store moves it into the local copy at its start.
    run.storage.setItem(DATA_KEY, JSON.stringify(projects));
    run.storage.setItem(CURRENT_UID_KEY, SCREEN_USER.uid);
    run.storage.setItem(MIGRATED_KEY, '1');
    run.auth.restore(SCREEN_USER);
  }
  if (load) await signInAndLoad(run.stores);
  const shortcuts = new ShortcutRegistry();
  const view = render(
    <StoresProvider stores={run.stores}>
      <ShortcutContext.Provider value={shortcuts}>
        <MemoryRouter initialEntries={[`/project/${projectId}`]}>
          <Routes>
            <Route path="/project/:id" element={<ProjectScreen projectId={projectId} />} />
            <Route path="/" element={<Home />} />
          </Routes>
          <PathProbe />
        </MemoryRouter>
      </ShortcutContext.Provider>
    </StoresProvider>,
  );
  /** The project as the store holds it now. */
  const stored = (id = projectId) => run.stores.projects.projects.find((candidate) => candidate.id === id);
  return { ...view, run, stored, shortcuts };
}
