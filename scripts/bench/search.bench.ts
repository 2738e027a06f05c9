// Search latency at 5,000 ideas: each keystroke of a 10-letter word typed one
// letter at a time, and the index update after one project changed.
// Node only, over the pure index. Prints figures; it never fails on time.
import { loadavg } from 'node:os';
import { CATEGORY_IDS, type Idea, type Project } from '../../ui/data/records';
import { buildIndex, search, updateIndex } from '../../ui/search/searchIndex';

const PROJECTS = 50;
const IDEAS_PER_PROJECT = 100;
const WORD = 'reparation';
const ROUNDS = 40;
const UPDATES = 400;
const GOAL_MS = 16;

// Words of every interface language, accents and all, so the folding does real work.
const WORDS = [
  'Résumé',
  'Übung',
  'Straße',
  'Größe',
  'Ação',
  'coração',
  'niño',
  'España',
  'Ёлка',
  'зелёная',
  'Пошук',
  'export',
  'sync',
  'design',
  'bug',
  'crash',
  'window',
  'réparation',
  'theme',
  'cloud',
  'picture',
  'settings',
];

function text(seed: number, words: number): string {
  const parts: string[] = [];
  for (let i = 0; i < words; i++) parts.push(WORDS[(seed * 7 + i * 13) % WORDS.length] ?? '');
  return parts.join(' ');
}

function makeProject(p: number): Project {
  const ideas: Record<string, Idea[]> = { features: [], design: [], bugs: [], notes: [] };
  for (let i = 0; i < IDEAS_PER_PROJECT; i++) {
    const category = CATEGORY_IDS[i % CATEGORY_IDS.length] ?? 'notes';
    const seed = p * IDEAS_PER_PROJECT + i;
    ideas[category]?.push({
      id: `i${seed}`,
      text: text(seed, 4),
      description: text(seed + 3, 24),
      done: i % 3 === 0,
      createdAt: seed,
    });
  }
  return {
    id: `p${p}`,
    name: `Project ${p} ${text(p, 2)}`,
    emoji: '🚀',
    status: 'dev',
    description: text(p, 12),
    createdAt: p,
    updatedAt: p,
    ideas: ideas as Project['ideas'],
  };
}

const percentile = (sorted: number[], q: number) =>
  sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
const median = (sorted: number[]) => percentile(sorted, 0.5);
const fmt = (ms: number) => `${ms.toFixed(3).padStart(8)} ms`;

let projects = Array.from({ length: PROJECTS }, (_, p) => makeProject(p));
let sink = 0;

let start = performance.now();
let index = buildIndex(projects);
const buildMs = performance.now() - start;

// Warm up the engine on the same work before measuring.
for (let round = 0; round < 5; round++)
  for (let n = 1; n <= WORD.length; n++) sink += search(index, WORD.slice(0, n)).total;

const keystrokes: number[] = [];
const perLength: number[][] = Array.from({ length: WORD.length }, () => []);
for (let round = 0; round < ROUNDS; round++) {
  for (let n = 1; n <= WORD.length; n++) {
    start = performance.now();
    sink += search(index, WORD.slice(0, n)).total;
    const ms = performance.now() - start;
    keystrokes.push(ms);
    perLength[n - 1]?.push(ms);
  }
}
keystrokes.sort((a, b) => a - b);

const updates: number[] = [];
for (let round = 0; round < UPDATES; round++) {
  const at = round % PROJECTS;
  const changed = projects[at];
  if (!changed) continue;
  const features = changed.ideas.features.map((idea, i) =>
    i === 0 ? { ...idea, text: `${idea.text} ${round}` } : idea,
  );
  projects = projects.map((project, i) =>
    i === at ? { ...changed, updatedAt: round, ideas: { ...changed.ideas, features } } : project,
  );
  start = performance.now();
  index = updateIndex(index, projects);
  updates.push(performance.now() - start);
}
updates.sort((a, b) => a - b);

start = performance.now();
sink += buildIndex(projects).entries.length;
const rebuildMs = performance.now() - start;

const ideaCount = PROJECTS * IDEAS_PER_PROJECT;
console.log(`Search over ${PROJECTS} projects, ${ideaCount} ideas (load average ${loadavg()[0]?.toFixed(2)}):`);
console.log(`  per keystroke, "${WORD}" typed letter by letter, ${ROUNDS} rounds (goal under ${GOAL_MS} ms):`);
console.log(
  `    median ${fmt(median(keystrokes))}   p95 ${fmt(percentile(keystrokes, 0.95))}   max ${fmt(keystrokes[keystrokes.length - 1] ?? NaN)}`,
);
for (let n = 1; n <= WORD.length; n++) {
  const sorted = (perLength[n - 1] ?? []).sort((a, b) => a - b);
  console.log(
    `    "${WORD.slice(0, n)}"`.padEnd(18) + `median ${fmt(median(sorted))}   p95 ${fmt(percentile(sorted, 0.95))}`,
  );
}
console.log(`  index update after one changed project, ${updates.length} updates:`);
console.log(`    median ${fmt(median(updates))}   p95 ${fmt(percentile(updates, 0.95))}`);
console.log(`  first build of the index: ${fmt(buildMs)}; a full rebuild, warm: ${fmt(rebuildMs)}`);
console.log(`  (checksum ${sink})`);
