// The records every part of the interface shares, and the helpers that make them.

// This module and recordCheck.ts use each other, but only inside functions.
import { checkProject, type CorrectionLog } from './recordCheck';

export const CATEGORY_IDS = ['features', 'design', 'bugs', 'notes'] as const;
export type CategoryId = (typeof CATEGORY_IDS)[number];

export const PROJECT_STATUSES = ['idea', 'dev', 'ready'] as const;
export type ProjectStatus = (typeof PROJECT_STATUSES)[number];

/** The longest project name and idea title the cloud's rules take, in UTF-16 units as `maxLength` counts them. */
export const PROJECT_NAME_MAX = 200;
export const IDEA_TEXT_MAX = 1000;

export interface Idea {
  id: string;
  text: string;
  description: string;
  done: boolean;
  createdAt: number;
  updatedAt?: number;
  /** Data URLs; absent until the idea is first saved from its detail pane. */
  images?: string[];
}

export type IdeasMap = Record<CategoryId, Idea[]>;

export interface Project {
  id: string;
  name: string;
  /** An emoji, or a picture held as a data URL. */
  emoji: string;
  status: ProjectStatus;
  description?: string;
  createdAt: number;
  updatedAt: number;
  ideas: IdeasMap;
}

export function isCategoryId(value: unknown): value is CategoryId {
  return typeof value === 'string' && (CATEGORY_IDS as readonly string[]).includes(value);
}

export function emptyIdeas(): IdeasMap {
  return { features: [], design: [], bugs: [], notes: [] };
}

/** An icon that starts with "data:" is a picture; anything else is emoji text. */
export function isPicture(emoji: unknown): emoji is string {
  // Records from storage or another client may lack the field; that is no picture.
  return typeof emoji === 'string' && emoji.startsWith('data:');
}

/** Creation time in base 36, then up to five random base-36 digits. */
export function newId(now: number = Date.now(), random: number = Math.random()): string {
  return now.toString(36) + random.toString(36).slice(2, 7);
}

const SAMPLE_IDEAS: ReadonlyArray<readonly [CategoryId, string, string, boolean]> = [
  ['features', 'Cloud sync', 'Sync projects across all your devices', false],
  ['features', 'Desktop app', 'Native Windows and macOS app', true],
  ['features', 'Dark theme', 'Already done!', true],
  ['design', 'Smooth transitions', 'Animated screen transitions', false],
  ['notes', 'MVP ready', 'Core: projects, ideas, categories, storage', true],
];

/** The project a first start shows; the same in every interface language. */
export function sampleProject(now: number = Date.now()): Project {
  const ideas = emptyIdeas();
  for (const [category, text, description, done] of SAMPLE_IDEAS) {
    ideas[category].push({ id: newId(now, Math.random()), text, description, done, createdAt: now });
  }
  return {
    id: newId(now, Math.random()),
    name: 'Corvane',
    emoji: '🧠',
    status: 'dev',
    createdAt: now,
    updatedAt: now,
    ideas,
  };
}

/**
 * Reads a stored list: the JSON array of projects, each record checked field
 * by field and the ones without an id left out. Returns null for text that is
 * not JSON or not a list. `where` names the list in the log lines of `log`.
 */
export function parseProjectList(text: string, log?: CorrectionLog, where = 'stored list'): Project[] | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value)) return null;
  const projects: Project[] = [];
  value.forEach((item: unknown, index) => {
    const project = checkProject(item, `${where}[${index}]`, undefined, log);
    if (project) projects.push(project);
  });
  return projects;
}
