// Test fixtures: small project lists for the backup's tests. Nothing here is part of the program.
import { emptyIdeas, type Idea, type Project } from '../records';

/** A small JPEG-typed picture; its bytes need not decode for anything here. */
export const PHOTO = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==';
export const ICON = 'data:image/png;base64,iVBORw0KGgo=';

export function idea(id: string, overrides: Partial<Idea> = {}): Idea {
  return { id, text: id, description: '', done: false, createdAt: 10, updatedAt: 10, ...overrides };
}

export function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 10, ideas: emptyIdeas(), ...overrides };
}

/** Two projects: one with a picture icon, ideas in two categories, one done, one with a photo. */
export function sampleList(): Project[] {
  const ideas = emptyIdeas();
  ideas.features = [idea('f1', { text: 'Sync', done: true }), idea('f2', { images: [PHOTO, PHOTO] })];
  ideas.bugs = [idea('b1', { text: 'Crash', description: 'On start\nevery time' })];
  return [
    project('p1', { name: 'Alpha', emoji: ICON, status: 'dev', description: 'First', ideas }),
    project('p2', { name: 'Beta' }),
  ];
}
