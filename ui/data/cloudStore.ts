import {
  deletionWrite,
  ideaFieldsWrite,
  ideaPath,
  ideasPath,
  ideaWrite,
  projectFieldsWrite,
  projectPath,
  projectsPath,
  projectWrite,
  restored,
  type CloudWrite,
} from './cloudWrites';
import { CATEGORY_IDS, type CategoryId, type Idea, type Project } from './records';
import type { DocumentStore } from './services';

export { ideasPath, projectsPath } from './cloudWrites';

/**
 * Writes and deletes one user's project and idea documents straight through a
 * document store: what another device does, the purge of account deletion,
 * and tests. Every write merges and stamps `updatedAt`; deletions are soft
 * except in the purge. The program's own changes go through the outbox
 * instead (see projectStore.ts), built by the same functions.
 */
export class CloudStore {
  constructor(
    private readonly documents: DocumentStore,
    private readonly now: () => number = Date.now,
  ) {}

  private write({ path, fields }: CloudWrite): Promise<void> {
    return this.documents.setMerged(path, fields);
  }

  writeProject(uid: string, project: Project): Promise<void> {
    return this.write(projectWrite(uid, project, this.now()));
  }

  /** The project's document as a write of it leaves it, its soft delete taken away; its idea documents were never touched. */
  restoreProject(uid: string, project: Project): Promise<void> {
    return this.write(restored(projectWrite(uid, project, this.now())));
  }

  changeProject(uid: string, projectId: string, changes: Partial<Omit<Project, 'id' | 'ideas'>>): Promise<void> {
    return this.write(projectFieldsWrite(uid, projectId, changes, this.now()));
  }

  softDeleteProject(uid: string, projectId: string): Promise<void> {
    return this.write(deletionWrite(projectPath(uid, projectId), this.now()));
  }

  writeIdea(uid: string, projectId: string, categoryId: CategoryId, idea: Idea): Promise<void> {
    return this.write(ideaWrite(uid, projectId, categoryId, idea, this.now()));
  }

  /** The idea's document as a write of it leaves it, its soft delete taken away. */
  restoreIdea(uid: string, projectId: string, categoryId: CategoryId, idea: Idea): Promise<void> {
    return this.write(restored(ideaWrite(uid, projectId, categoryId, idea, this.now())));
  }

  changeIdea(uid: string, projectId: string, ideaId: string, changes: Partial<Omit<Idea, 'id'>>): Promise<void> {
    return this.write(ideaFieldsWrite(uid, projectId, ideaId, changes, this.now()));
  }

  softDeleteIdea(uid: string, projectId: string, ideaId: string): Promise<void> {
    return this.write(deletionWrite(ideaPath(uid, projectId, ideaId), this.now()));
  }

  /**
   * Issues every idea's write at once, in category order, so that no later
   * write of the caller can overtake one; resolves when all are accepted.
   */
  async writeAllIdeas(uid: string, project: Project): Promise<void> {
    await Promise.all(
      CATEGORY_IDS.flatMap((category) =>
        project.ideas[category].map((idea) => this.writeIdea(uid, project.id, category, idea)),
      ),
    );
  }

  /** Removes every project document and the ideas beneath it; strays under missing projects stay. */
  async purgeUserData(uid: string): Promise<void> {
    const projects = await this.documents.getDocuments(projectsPath(uid));
    for (const project of projects) {
      const ideas = await this.documents.getDocuments(ideasPath(uid, project.id));
      for (const idea of ideas) {
        await this.documents.deleteDocument(ideaPath(uid, project.id, idea.id));
      }
      await this.documents.deleteDocument(projectPath(uid, project.id));
    }
  }
}
