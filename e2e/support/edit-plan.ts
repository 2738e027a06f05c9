// Random rounds of edits over a model of the project list, and the account of
// which edits a list read back after a crash has lost. Every project name and
// idea title is used once in a run, so a name read from the screens or the
// cloud tells which project or idea it is, and which edit put it there.
import type { EditKind, ShownIdea, ShownProject, TimedStep } from './scripted-edits';

interface IdeaModel {
  key: string;
  title: string;
  done: boolean;
  pictures: number;
}

interface ProjectModel {
  key: string;
  name: string;
  /** Newest first, as the screen lists them. */
  ideas: IdeaModel[];
}

export type ListModel = readonly ProjectModel[];

/** What an edit sets: one field of one project or idea, or whether it is there at all. */
interface Target {
  project: string;
  idea?: string;
  field: 'exists' | 'name' | 'done' | 'pictures';
  value: boolean | string | number;
}

export interface PlannedEdit extends TimedStep {
  /** The edit in words, for a failure to name it. */
  text: string;
  target: Target;
}

export const shownList = (model: ListModel): ShownProject[] =>
  model.map((project) => ({
    name: project.name,
    ideas: project.ideas.map(({ title, done, pictures }) => ({ title, done, pictures })),
  }));

/** Hands out the run's names, each once, and remembers which project or idea each belongs to. */
export class Names {
  private next = 1;
  private readonly owners = new Map<string, { project: string; idea?: string }>();

  project(): { key: string; name: string } {
    const n = this.next++;
    const name = `Project ${n}`;
    this.owners.set(name, { project: `p${n}` });
    return { key: `p${n}`, name };
  }

  idea(projectKey: string): { key: string; title: string } {
    const n = this.next++;
    const title = `Idea ${n}`;
    this.owners.set(title, { project: projectKey, idea: `i${n}` });
    return { key: `i${n}`, title };
  }

  /** A further name for the project or idea `key`. */
  rename(projectKey: string, ideaKey?: string): string {
    const name = `${ideaKey === undefined ? 'Project' : 'Idea'} ${this.next++}`;
    this.owners.set(name, ideaKey === undefined ? { project: projectKey } : { project: projectKey, idea: ideaKey });
    return name;
  }

  ownerOf(name: string): { project: string; idea?: string } | undefined {
    return this.owners.get(name);
  }
}

function applyEdit(model: ListModel, edit: PlannedEdit): ListModel {
  const { target } = edit;
  const changeProject = (change: (project: ProjectModel) => ProjectModel) =>
    model.map((project) => (project.key === target.project ? change(project) : project));
  const changeIdea = (change: (idea: IdeaModel) => IdeaModel) =>
    changeProject((project) => ({
      ...project,
      ideas: project.ideas.map((idea) => (idea.key === target.idea ? change(idea) : idea)),
    }));
  const { step } = edit;
  switch (step.kind) {
    case 'add-project':
      return [{ key: target.project, name: step.name, ideas: [] }, ...model];
    case 'rename-project':
      return changeProject((project) => ({ ...project, name: step.to }));
    case 'delete-project':
      return model.filter((project) => project.key !== target.project);
    case 'add-idea':
      return changeProject((project) => ({
        ...project,
        ideas: [{ key: target.idea!, title: step.title, done: false, pictures: 0 }, ...project.ideas],
      }));
    case 'toggle-idea':
      return changeIdea((idea) => ({ ...idea, done: step.done }));
    case 'rename-idea':
      return changeIdea((idea) => ({ ...idea, title: step.to }));
    case 'delete-idea':
      return changeProject((project) => ({
        ...project,
        ideas: project.ideas.filter((idea) => idea.key !== target.idea),
      }));
    case 'add-picture':
      return changeIdea((idea) => ({ ...idea, pictures: step.pictures }));
  }
}

/** At most this many projects and ideas per project, so that reading every screen back stays quick. */
const MOST_PROJECTS = 4;
const MOST_IDEAS = 8;
/** Pictures per idea: each is a few kilobytes in the idea's cloud document. */
const MOST_PICTURES = 2;

/**
 * One round: `count` edits chosen at random from `start`, mostly on the
 * project the last one touched, as a person works; and the list after each
 * (`states[i]` after the first i edits).
 */
export function planRound(
  start: ListModel,
  count: number,
  random: () => number,
  names: Names,
  maxPauseMs: number,
): { edits: PlannedEdit[]; states: ListModel[] } {
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)]!;
  const states: ListModel[] = [start];
  const edits: PlannedEdit[] = [];
  let focus: string | undefined;
  while (edits.length < count) {
    const model = states[states.length - 1]!;
    const focused = model.find((project) => project.key === focus);
    const project = focused && random() < 0.8 ? focused : model.length > 0 ? pick(model) : undefined;
    const ideas = project?.ideas ?? [];
    const pictured = ideas.filter((idea) => idea.pictures < MOST_PICTURES);
    const choices: [kind: EditKind, weight: number][] = [
      ['add-project', model.length === 0 ? 1 : model.length < MOST_PROJECTS ? 0.12 : 0],
      ['rename-project', project ? 0.06 : 0],
      ['delete-project', model.length >= MOST_PROJECTS ? 0.15 : model.length > 1 ? 0.04 : 0],
      ['add-idea', project && ideas.length < MOST_IDEAS ? 0.3 : 0],
      ['toggle-idea', ideas.length > 0 ? 0.2 : 0],
      ['rename-idea', ideas.length > 0 ? 0.08 : 0],
      ['delete-idea', ideas.length > MOST_IDEAS / 2 ? 0.2 : ideas.length > 0 ? 0.06 : 0],
      ['add-picture', pictured.length > 0 ? 0.06 : 0],
    ];
    let roll = random() * choices.reduce((sum, [, weight]) => sum + weight, 0);
    const kind = choices.find(([, weight]) => (roll -= weight) < 0)?.[0] ?? 'add-project';
    const pauseMs = Math.floor(random() * (maxPauseMs + 1));
    let edit: PlannedEdit;
    if (kind === 'add-project' || !project) {
      const { key, name } = names.project();
      edit = {
        step: { kind: 'add-project', name },
        pauseMs,
        text: `add project "${name}"`,
        target: { project: key, field: 'exists', value: true },
      };
    } else if (kind === 'rename-project') {
      const to = names.rename(project.key);
      edit = {
        step: { kind, project: project.name, to },
        pauseMs,
        text: `rename project "${project.name}" to "${to}"`,
        target: { project: project.key, field: 'name', value: to },
      };
    } else if (kind === 'delete-project') {
      edit = {
        step: { kind, project: project.name },
        pauseMs,
        text: `delete project "${project.name}"`,
        target: { project: project.key, field: 'exists', value: false },
      };
    } else if (kind === 'add-idea') {
      const { key, title } = names.idea(project.key);
      edit = {
        step: { kind, project: project.name, title },
        pauseMs,
        text: `add idea "${title}" to "${project.name}"`,
        target: { project: project.key, idea: key, field: 'exists', value: true },
      };
    } else {
      const idea = kind === 'add-picture' ? pick(pictured) : pick(ideas);
      const where = { project: project.key, idea: idea.key };
      const of = `"${idea.title}" in "${project.name}"`;
      if (kind === 'toggle-idea') {
        edit = {
          step: { kind, project: project.name, title: idea.title, done: !idea.done },
          pauseMs,
          text: `mark ${of} ${idea.done ? 'not done' : 'done'}`,
          target: { ...where, field: 'done', value: !idea.done },
        };
      } else if (kind === 'rename-idea') {
        const to = names.rename(project.key, idea.key);
        edit = {
          step: { kind, project: project.name, title: idea.title, to },
          pauseMs,
          text: `rename idea ${of} to "${to}"`,
          target: { ...where, field: 'name', value: to },
        };
      } else if (kind === 'delete-idea') {
        edit = {
          step: { kind, project: project.name, title: idea.title },
          pauseMs,
          text: `delete idea ${of}`,
          target: { ...where, field: 'exists', value: false },
        };
      } else {
        edit = {
          step: { kind: 'add-picture', project: project.name, title: idea.title, pictures: idea.pictures + 1 },
          pauseMs,
          text: `add picture ${idea.pictures + 1} to ${of}`,
          target: { ...where, field: 'pictures', value: idea.pictures + 1 },
        };
      }
    }
    focus = edit.target.project;
    edits.push(edit);
    states.push(applyEdit(model, edit));
  }
  return { edits, states };
}

/** Whether `later` sets what `edit` set, or takes away what it was set on. */
function overrides(later: Target, edit: Target): boolean {
  if (later.project !== edit.project) return false;
  if (later.idea === undefined)
    return later.field === 'exists' || (edit.idea === undefined && later.field === edit.field);
  return later.idea === edit.idea && (later.field === 'exists' || later.field === edit.field);
}

/**
 * The drawn edits (the first `drawn`) whose effect `shown` lacks, each with
 * what was shown instead. An edit that a later one overrides is not judged:
 * a later drawn one, or a later one whose own effect is shown.
 */
export function lostEdits(
  shown: readonly ShownProject[],
  edits: readonly PlannedEdit[],
  drawn: number,
  names: Names,
): string[] {
  // The shown list by key: each name says whose it is.
  const projects = new Map<string, { name: string; ideas: Map<string, ShownIdea> }>();
  for (const project of shown) {
    const owner = names.ownerOf(project.name);
    if (!owner || owner.idea !== undefined) continue;
    const ideas = new Map<string, ShownIdea>();
    for (const idea of project.ideas) {
      const ideaOwner = names.ownerOf(idea.title);
      if (ideaOwner?.idea !== undefined) ideas.set(ideaOwner.idea, idea);
    }
    projects.set(owner.project, { name: project.name, ideas });
  }
  const shownValue = (target: Target): boolean | string | number | undefined => {
    const project = projects.get(target.project);
    const idea = target.idea === undefined ? undefined : project?.ideas.get(target.idea);
    if (target.field === 'exists') return target.idea === undefined ? !!project : !!idea;
    if (target.idea === undefined) return project?.name;
    return target.field === 'name' ? idea?.title : idea?.[target.field];
  };
  const lost: string[] = [];
  edits.slice(0, drawn).forEach((edit, index) => {
    const { target } = edit;
    const overridden = edits.some(
      (later, laterIndex) =>
        laterIndex > index &&
        overrides(later.target, target) &&
        (laterIndex < drawn || shownValue(later.target) === later.target.value),
    );
    const value = shownValue(target);
    if (overridden || value === target.value) return;
    const instead =
      value === undefined
        ? `its ${target.idea === undefined ? 'project' : 'idea'} is not shown`
        : target.field === 'exists'
          ? value
            ? 'it is shown again'
            : 'it is not shown'
          : `shown with ${target.field} ${JSON.stringify(value)}`;
    lost.push(`edit ${index + 1}, ${edit.text}: ${instead}`);
  });
  return lost;
}
