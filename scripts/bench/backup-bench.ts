// Runs in the browser: backup export and import over the heavy user's list
// (local-copy-page.ts seeds it into this page's own local copy, as the program
// would keep it), each step timed on its own.
import { backupStem, backupText, parseBackup } from '../../ui/data/backup/format';
import { renderMarkdown } from '../../ui/data/backup/markdown';
import { mergeBackup, type ImportCounts } from '../../ui/data/backup/merge';
import { LocalCopy } from '../../ui/data/localCopy';
import type { SeedReport } from './local-copy-page';
import { installPageBench } from './local-copy-page';

export interface Round {
  exportMs: number;
  markdownMs: number;
  parseMs: number;
  mergeMs: number;
  /** Parse and merge of the same file into the list it already went into. */
  againMs: number;
}

export interface BackupFigures {
  seeded: SeedReport;
  readMs: number;
  fileChars: number;
  markdownChars: number;
  pictureFiles: number;
  refusals: number;
  first: ImportCounts;
  again: ImportCounts;
  rounds: Round[];
}

declare global {
  interface Window {
    corvaneBackupBench?: { run(rounds: number): Promise<BackupFigures> };
  }
}

const UID = 'bench-user';
const LABELS = {
  title: 'Corvane backup',
  exported: 'Exported on 2026-12-17',
  status: 'Status',
  statuses: { idea: 'Idea', dev: 'In Progress', ready: 'Done' },
  categories: { features: 'Features', design: 'Design', bugs: 'Bugs', notes: 'Notes' },
  picture: 'Picture',
};

function timed<T>(work: () => T): [T, number] {
  const start = performance.now();
  const value = work();
  return [value, performance.now() - start];
}

async function run(rounds: number): Promise<BackupFigures> {
  const copy = new LocalCopy(indexedDB);
  // The seeding writes into the program's stores, which the copy makes on opening.
  await copy.open();
  installPageBench();
  const seeder = window.corvaneLocalCopyBench;
  if (!seeder) throw new Error('The seeding tools did not install');
  const seeded = await seeder.seed(UID, 50);
  const readStart = performance.now();
  const list = await copy.read(UID);
  const readMs = performance.now() - readStart;
  if (!list) throw new Error('The seeded list is not in the local copy');
  const figures: Round[] = [];
  let fileChars = 0;
  let markdownChars = 0;
  let pictureFiles = 0;
  let refusals = 0;
  let first: ImportCounts | undefined;
  let again: ImportCounts | undefined;
  for (let i = 0; i < rounds; i++) {
    const [text, exportMs] = timed(() => backupText(list));
    const [markdown, markdownMs] = timed(() => renderMarkdown(list, LABELS, backupStem()));
    const [parsed, parseMs] = timed(() => parseBackup(text));
    if (!parsed.ok) throw new Error(`The export was refused: ${parsed.error}`);
    const [merged, mergeMs] = timed(() => mergeBackup([], parsed.projects));
    const [second, againMs] = timed(() => {
      const reparsed = parseBackup(text);
      if (!reparsed.ok) throw new Error(`The export was refused: ${reparsed.error}`);
      return mergeBackup(merged.projects, reparsed.projects);
    });
    figures.push({ exportMs, markdownMs, parseMs, mergeMs, againMs });
    fileChars = text.length;
    markdownChars = markdown.text.length;
    pictureFiles = markdown.pictures.length;
    refusals = parsed.refusals.length;
    first = merged.counts;
    again = second.counts;
  }
  if (!first || !again) throw new Error('No round ran');
  return { seeded, readMs, fileChars, markdownChars, pictureFiles, refusals, first, again, rounds: figures };
}

window.corvaneBackupBench = { run };
