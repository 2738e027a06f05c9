import type { CloudStore } from './cloudStore';
import { emptyIdeas, newId, parseProjectList, sampleProject, type CategoryId, type Idea, type Project, type ProjectStatus } from './records';
import { ProjectListText } from './listText';
import { DATA_KEY, errorMessage, type KeyValueStorage } from './storage';
import { Observable } from './observable';

export const SAVE_DELAY_MS = 300;

export type CloudWrites = Pick<CloudStore, 'writeProject' | 'softDeleteProject' | 'writeIdea' | 'softDeleteIdea'>;

export interface ProjectStoreSnapshot {
  readonly projects: readonly Project[];
  readonly loaded: boolean;
  /** Message of the last local-storage write that failed; null once a write succeeds again. */
  readonly storageError: string | null;
}

/**
 * The list of projects the screens show and change. Every operation changes the
 * list in memory at once, saves it to local storage (debounced, or at once for a
 * new project) and, for a signed-in user, sends one cloud write without waiting.
 */
export class ProjectStore extends Observable<ProjectStoreSnapshot> {
  private uid: string | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | undefined;
  private pendingSave: readonly Project[] = [];
  /**
   * The text last read from or written to storage, with the list it stands for.
   * While that list is the one in memory, `reload` of the same text changes
   * nothing, so it skips the parse: the stored list is large, and a new
   * snapshot would redraw every screen.
   */
  private stored: { text: string; projects: readonly Project[] } | null = null;
  private readonly listText = new ProjectListText();

  constructor(
    private readonly storage: KeyValueStorage,
    private readonly cloud: CloudWrites,
  ) {
    super({ projects: [], loaded: false, storageError: null });
  }

  get projects(): readonly Project[] {
    return this.getSnapshot().projects;
  }

  get loaded(): boolean {
    return this.getSnapshot().loaded;
  }

  /** The signed-in user's uid, or null. Leaving a user resets the list to a first start's. */
  setUid(uid: string | null): void {
    const previous = this.uid;
    this.uid = uid;
    if (previous !== null && uid === null) {
      // Nothing of the previous user may reach the next one: not the list in
      // memory, and not a save still waiting to write it.
      this.cancelSave();
      this.update({ projects: [sampleProject()] });
    }
  }

  /** The initial load; runs once. */
  load(): void {
    if (this.loaded) return;
    const text = this.storage.getItem(DATA_KEY);
    let projects: readonly Project[] = this.projects;
    if (text !== null) {
      const parsed = parseProjectList(text);
      if (parsed) {
        projects = parsed;
        this.stored = { text, projects };
      } else if (this.uid === null) {
        projects = [sampleProject()];
      }
    } else if (this.uid === null) {
      projects = [sampleProject()];
      this.write(projects);
    }
    this.update({ projects, loaded: true });
  }

  /**
   * Takes the stored list when there is a readable one; otherwise keeps the list in memory.
   * A change still waiting for its save is written first: the stored list would
   * otherwise be older than memory, and reading it would undo that change.
   */
  reload(): void {
    if (this.saveTimer !== undefined) {
      this.cancelSave();
      this.write(this.pendingSave);
    }
    // While saves fail, the stored list is older than memory; reading it would drop the unsaved changes.
    if (this.getSnapshot().storageError !== null) return;
    const text = this.storage.getItem(DATA_KEY);
    if (text === null || (this.stored?.projects === this.projects && this.stored.text === text)) return;
    const parsed = parseProjectList(text);
    if (!parsed) return;
    this.stored = { text, projects: parsed };
    this.update({ projects: parsed });
  }

  addProject(name: string, emoji: string, status: ProjectStatus, description: string): string {
    const now = Date.now();
    const project: Project = { id: newId(now), name, emoji, status, description, createdAt: now, updatedAt: now, ideas: emptyIdeas() };
    const projects = [project, ...this.projects];
    this.update({ projects });
    // The caller opens the new project's screen, which reloads from storage at once.
    this.cancelSave();
    this.write(projects);
    this.send('writeProject', (uid) => this.cloud.writeProject(uid, project));
    return project.id;
  }

  deleteProject(projectId: string): void {
    this.commit(this.projects.filter((project) => project.id !== projectId));
    this.send('softDeleteProject', (uid) => this.cloud.softDeleteProject(uid, projectId));
  }

  updateProject(projectId: string, changes: Partial<Project>): void {
    const now = Date.now();
    let changed: Project | undefined;
    this.commit(
      this.projects.map((project) => (project.id === projectId ? (changed = { ...project, ...changes, updatedAt: now }) : project)),
    );
    if (changed) {
      const project = changed;
      this.send('writeProject', (uid) => this.cloud.writeProject(uid, project));
    }
  }

  addIdea(projectId: string, categoryId: CategoryId, text: string): void {
    const now = Date.now();
    const idea: Idea = { id: newId(now), text, description: '', done: false, createdAt: now, updatedAt: now };
    this.commit(this.changeCategory(projectId, categoryId, now, (ideas) => [idea, ...ideas]));
    this.send('writeIdea', (uid) => this.cloud.writeIdea(uid, projectId, categoryId, idea));
  }

  toggleIdea(projectId: string, categoryId: CategoryId, ideaId: string): void {
    this.changeIdea(projectId, categoryId, ideaId, (idea) => ({ done: !idea.done }));
  }

  updateIdea(projectId: string, categoryId: CategoryId, ideaId: string, changes: Partial<Idea>): void {
    this.changeIdea(projectId, categoryId, ideaId, () => changes);
  }

  deleteIdea(projectId: string, categoryId: CategoryId, ideaId: string): void {
    const now = Date.now();
    this.commit(this.changeCategory(projectId, categoryId, now, (ideas) => ideas.filter((idea) => idea.id !== ideaId)));
    this.send('softDeleteIdea', (uid) => this.cloud.softDeleteIdea(uid, projectId, ideaId));
  }

  private changeIdea(projectId: string, categoryId: CategoryId, ideaId: string, changesOf: (idea: Idea) => Partial<Idea>): void {
    const now = Date.now();
    let changed: Idea | undefined;
    this.commit(
      this.changeCategory(projectId, categoryId, now, (ideas) =>
        ideas.map((idea) => (idea.id === ideaId ? (changed = { ...idea, ...changesOf(idea), updatedAt: now }) : idea)),
      ),
    );
    if (changed) {
      const idea = changed;
      this.send('writeIdea', (uid) => this.cloud.writeIdea(uid, projectId, categoryId, idea));
    }
  }

  /** The list with one project's `updatedAt` set to now and one of its categories replaced. */
  private changeCategory(projectId: string, categoryId: CategoryId, now: number, change: (ideas: Idea[]) => Idea[]): Project[] {
    return this.projects.map((project) =>
      project.id === projectId
        ? { ...project, updatedAt: now, ideas: { ...project.ideas, [categoryId]: change(project.ideas[categoryId]) } }
        : project,
    );
  }

  /** Takes the new list into memory and hands it to the debounced save. */
  private commit(projects: readonly Project[]): void {
    this.update({ projects });
    this.cancelSave();
    this.pendingSave = projects;
    this.saveTimer = setTimeout(() => {
      this.saveTimer = undefined;
      this.write(this.pendingSave);
    }, SAVE_DELAY_MS);
  }

  private cancelSave(): void {
    if (this.saveTimer !== undefined) clearTimeout(this.saveTimer);
    this.saveTimer = undefined;
  }

  /** A full local storage must not cost the change: the list stays in memory and the failure is shown. */
  private write(projects: readonly Project[]): void {
    try {
      const text = this.listText.of(projects);
      this.storage.setItem(DATA_KEY, text);
      this.stored = { text, projects };
      this.update({ storageError: null });
    } catch (error) {
      console.error('[Storage] save:', error);
      this.update({ storageError: errorMessage(error) });
    }
  }

  private send(operation: string, write: (uid: string) => Promise<void>): void {
    const uid = this.uid;
    if (uid === null) return;
    let sent: Promise<void>;
    try {
      sent = write(uid);
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.catch((error: unknown) => console.error(`[Firestore] ${operation}:`, error));
  }
}
