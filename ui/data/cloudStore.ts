import { CATEGORY_IDS, type CategoryId, type Idea, type Project } from './records';
import type { DocumentData, DocumentStore, Path } from './services';

export function projectsPath(uid: string): Path {
  return ['users', uid, 'projects'];
}

export function ideasPath(uid: string, projectId: string): Path {
  return ['users', uid, 'projects', projectId, 'ideas'];
}

/** The SDK refuses undefined values; a field a record lacks is simply not sent. */
function definedFields(record: object): DocumentData {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

/** A `deletedAt` of 0 reads as not deleted. */
const NOT_DELETED = { deletedAt: 0 };

/** What the cloud is known to hold of an idea's pictures. */
export interface CloudPictures {
  holdsPictures(document: Path, images: readonly string[]): boolean;
}

/**
 * Writes and deletes the user's project and idea documents. Every write merges
 * and stamps `updatedAt`; deletions are soft except in the purge.
 */
export class CloudStore {
  constructor(
    private readonly documents: DocumentStore,
    private readonly now: () => number = Date.now,
    private readonly pictures?: CloudPictures,
  ) {}

  /**
   * `revive` clears a soft delete the document may carry: a restored backup
   * brings back what was deleted here since it was made.
   */
  writeProject(uid: string, project: Project, revive = false): Promise<void> {
    const { ideas: _ideas, ...fields } = project;
    return this.documents.setMerged([...projectsPath(uid), project.id], {
      ...definedFields(fields),
      ...(revive ? NOT_DELETED : {}),
      updatedAt: this.now(),
    });
  }

  softDeleteProject(uid: string, projectId: string): Promise<void> {
    const now = this.now();
    return this.documents.setMerged([...projectsPath(uid), projectId], { deletedAt: now, updatedAt: now });
  }

  /**
   * Pictures the cloud is known to hold already are not sent again: the merge
   * leaves them in the document, and a tick of an idea with photos stays a
   * few hundred bytes instead of up to a megabyte.
   */
  writeIdea(uid: string, projectId: string, categoryId: CategoryId, idea: Idea, revive = false): Promise<void> {
    const document = [...ideasPath(uid, projectId), idea.id];
    const { images, ...rest } = idea;
    const unchanged = images !== undefined && this.pictures?.holdsPictures(document, images) === true;
    return this.documents.setMerged(document, {
      ...definedFields(unchanged ? rest : idea),
      ...(revive ? NOT_DELETED : {}),
      categoryId,
      projectId,
      updatedAt: this.now(),
    });
  }

  softDeleteIdea(uid: string, projectId: string, ideaId: string): Promise<void> {
    const now = this.now();
    return this.documents.setMerged([...ideasPath(uid, projectId), ideaId], { deletedAt: now, updatedAt: now });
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
        await this.documents.deleteDocument([...ideasPath(uid, project.id), idea.id]);
      }
      await this.documents.deleteDocument([...projectsPath(uid), project.id]);
    }
  }
}
