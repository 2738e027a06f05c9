import type { Project } from './records';

/**
 * Writes a project list exactly as `JSON.stringify` would, keeping the text of
 * every record it has written. Records are replaced, never changed in place, so
 * a record seen again has the same text: a save after one change serialises one
 * project instead of the whole list, which near the storage quota is megabytes.
 */
export class ProjectListText {
  private readonly texts = new WeakMap<Project, string>();

  of(projects: readonly Project[]): string {
    const parts = projects.map((project) => {
      let text = this.texts.get(project);
      if (text === undefined) {
        text = JSON.stringify(project);
        this.texts.set(project, text);
      }
      return text;
    });
    return `[${parts.join(',')}]`;
  }
}
