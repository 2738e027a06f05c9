import { CATEGORY_IDS, type CategoryId, type Idea, type Project } from './records';
import { REMOVED_FIELD, type DocumentData, type DocumentStore, type Path } from './services';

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

  writeProject(uid: string, project: Project): Promise<void> {
    const { ideas: _ideas, ...fields } = project;
    return this.documents.setMerged([...projectsPath(uid), project.id], {
      ...definedFields(fields),
      updatedAt: this.now(),
    });
  }

  /** The project's document as a write of it leaves it, its soft delete taken away; its idea documents were never touched. */
  restoreProject(uid: string, project: Project): Promise<void> {
    const { ideas: _ideas, ...fields } = project;
    return this.documents.setMerged([...projectsPath(uid), project.id], {
      ...definedFields(fields),
      deletedAt: REMOVED_FIELD,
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
  writeIdea(uid: string, projectId: string, categoryId: CategoryId, idea: Idea): Promise<void> {
    return this.documents.setMerged(...this.ideaWrite(uid, projectId, categoryId, idea));
  }

  /** The idea's document as a write of it leaves it, its soft delete taken away. */
  restoreIdea(uid: string, projectId: string, categoryId: CategoryId, idea: Idea): Promise<void> {
    const [document, fields] = this.ideaWrite(uid, projectId, categoryId, idea);
    return this.documents.setMerged(document, { ...fields, deletedAt: REMOVED_FIELD });
  }

  private ideaWrite(uid: string, projectId: string, categoryId: CategoryId, idea: Idea): [Path, DocumentData] {
    const document = [...ideasPath(uid, projectId), idea.id];
    const { images, ...rest } = idea;
    const unchanged = images !== undefined && this.pictures?.holdsPictures(document, images) === true;
    return [document, { ...definedFields(unchanged ? rest : idea), categoryId, projectId, updatedAt: this.now() }];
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
