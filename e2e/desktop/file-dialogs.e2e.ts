// The shell's save and open commands in the real program: the system's file
// dialog opens over the window, the person picks the file, and only that file
// (and a Markdown file's pictures beside it) is written or read.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { makeHome, programWindow, startProgram, type DesktopHome, type DriverRun } from '../support/desktop';
import { eventually } from '../support/desktop-app';
import {
  answerFileDialog,
  answerOverwrite,
  cancelFileDialog,
  findFileDialog,
  transientFor,
} from '../support/file-dialog';

let home: DesktopHome | undefined;
let run: DriverRun | undefined;
let folder: string;
let tests = 0;

function session() {
  if (!run) throw new Error('the program did not start');
  return run.session;
}

/** What a command answered, as the page saw it. */
type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

/** Starts a command from the page without waiting; `outcome` reads its answer once it has come. */
async function start(name: string, args: Record<string, unknown>): Promise<{ outcome(): Promise<Outcome> }> {
  const slot = `__fileCommand${++tests}`;
  await session().execute(
    `const slot = arguments[0];
     window[slot] = null;
     window.corvane.invoke(arguments[1], arguments[2]).then(
       (value) => { window[slot] = { ok: true, value }; },
       (error) => { window[slot] = { ok: false, error: String(error) }; });`,
    slot,
    name,
    args,
  );
  return {
    outcome: () =>
      eventually(`the answer of ${name}`, async () => {
        const answer = await session().execute<Outcome | null>('return window[arguments[0]]', slot);
        return answer ?? undefined;
      }),
  };
}

const saveArgs = (title: string, extra: Record<string, unknown> = {}) => ({
  title,
  suggestedName: 'corvane-backup.json',
  kind: 'json',
  text: '{"projects":[]}\n',
  attachments: [],
  ...extra,
});

beforeAll(async () => {
  home = makeHome();
  // GTK keeps the file chooser's settings in memory: this machine has no session bus for dconf.
  run = await startProgram(home, { GSETTINGS_BACKEND: 'memory' });
});

afterAll(async () => {
  await run?.stop();
  home?.remove();
});

beforeEach((context) => {
  folder = join(home!.root, `files-${context.task.id}`);
  mkdirSync(folder);
});

describe('save_file', () => {
  it('writes the text to the chosen file and answers only its base name', async () => {
    const target = join(folder, 'backup.json');
    const command = await start('save_file', saveArgs('Export a backup'));
    // Titled as asked, and standing over the program's window.
    expect(transientFor(await findFileDialog('Export a backup'))).toBe(programWindow());
    await answerFileDialog('Export a backup', target);
    expect(await command.outcome()).toEqual({ ok: true, value: { name: 'backup.json' } });
    expect(readFileSync(target, 'utf8')).toBe('{"projects":[]}\n');
    expect(readdirSync(folder)).toEqual(['backup.json']);
  });

  it('writes a Markdown file after its pictures, in a folder named by its stem', async () => {
    const target = join(folder, 'notes.md');
    const command = await start('save_file', {
      title: 'Export as Markdown',
      suggestedName: 'corvane.md',
      kind: 'markdown',
      text: '# Notes\n![one](notes-pictures/one.png)\n',
      attachments: [
        { name: 'one.png', base64: Buffer.from('first picture').toString('base64') },
        { name: 'two.webp', base64: Buffer.from([0, 1, 2, 255]).toString('base64') },
      ],
    });
    await answerFileDialog('Export as Markdown', target);
    expect(await command.outcome()).toEqual({ ok: true, value: { name: 'notes.md' } });
    expect(readFileSync(target, 'utf8')).toBe('# Notes\n![one](notes-pictures/one.png)\n');
    expect(readdirSync(join(folder, 'notes-pictures')).sort()).toEqual(['one.png', 'two.webp']);
    expect(readFileSync(join(folder, 'notes-pictures', 'one.png'), 'utf8')).toBe('first picture');
    expect([...readFileSync(join(folder, 'notes-pictures', 'two.webp'))]).toEqual([0, 1, 2, 255]);
    expect(readdirSync(folder).sort()).toEqual(['notes-pictures', 'notes.md']);
  });

  it('answers a clear error when the pictures cannot be written, keeping the older file', async () => {
    const target = join(folder, 'notes.md');
    writeFileSync(target, 'older notes');
    writeFileSync(join(folder, 'notes-pictures'), 'a file where the folder would go');
    const command = await start('save_file', {
      ...saveArgs('Export as Markdown'),
      kind: 'markdown',
      attachments: [{ name: 'one.png', base64: 'iVBO' }],
    });
    await answerFileDialog('Export as Markdown', target);
    await answerOverwrite('Export as Markdown', 'replace');
    const outcome = await command.outcome();
    expect(outcome.ok).toBe(false);
    // The reason after the path is the system's own words.
    const prefix = `Cannot create the folder ${join(folder, 'notes-pictures')}: `;
    const error = outcome.ok ? '' : outcome.error;
    expect(error.startsWith(prefix) && error.length > prefix.length, error).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe('older notes');
    expect(readdirSync(folder).sort()).toEqual(['notes-pictures', 'notes.md']);
  });

  it('asks before replacing a file, and keeps it when told to', async () => {
    const target = join(folder, 'backup.json');
    writeFileSync(target, 'older backup');

    const kept = await start('save_file', saveArgs('Keep or replace'));
    await answerFileDialog('Keep or replace', target);
    await answerOverwrite('Keep or replace', 'keep');
    // Back in the file dialog, which the person then leaves.
    await cancelFileDialog('Keep or replace');
    expect(await kept.outcome()).toEqual({ ok: true, value: null });
    expect(readFileSync(target, 'utf8')).toBe('older backup');

    const replaced = await start('save_file', saveArgs('Keep or replace'));
    await answerFileDialog('Keep or replace', target);
    await answerOverwrite('Keep or replace', 'replace');
    expect(await replaced.outcome()).toEqual({ ok: true, value: { name: 'backup.json' } });
    expect(readFileSync(target, 'utf8')).toBe('{"projects":[]}\n');
    expect(readdirSync(folder)).toEqual(['backup.json']);
  });

  it('answers null on Escape and writes nothing', async () => {
    const command = await start('save_file', saveArgs('Cancelled export'));
    await cancelFileDialog('Cancelled export');
    expect(await command.outcome()).toEqual({ ok: true, value: null });
    expect(readdirSync(folder)).toEqual([]);
  });

  it('refuses a bad picture name before any dialog opens', async () => {
    const command = await start('save_file', {
      ...saveArgs('Never shown'),
      kind: 'markdown',
      attachments: [{ name: '../escape.png', base64: '' }],
    });
    const outcome = await command.outcome();
    expect(outcome.ok).toBe(false);
    expect(outcome.ok ? '' : outcome.error).toContain('the picture name "../escape.png"');
    await expect(findFileDialog('Never shown', 1_000)).rejects.toThrow(/timed out/);
  });
});

describe('open_file', () => {
  it("answers the chosen file's base name and text", async () => {
    const source = join(folder, 'restore me.json');
    writeFileSync(source, '{"projects":[{"name":"Caf\u00e9"}]}');
    const command = await start('open_file', { title: 'Import a backup', kind: 'json' });
    await answerFileDialog('Import a backup', source);
    expect(await command.outcome()).toEqual({
      ok: true,
      value: { name: 'restore me.json', text: '{"projects":[{"name":"Caf\u00e9"}]}' },
    });
  });

  it('refuses a file that is not UTF-8 text, naming it', async () => {
    const source = join(folder, 'picture.json');
    writeFileSync(source, Buffer.from([0x7b, 0xff, 0xd8, 0x7d]));
    const command = await start('open_file', { title: 'Import a backup', kind: 'json' });
    await answerFileDialog('Import a backup', source);
    expect(await command.outcome()).toEqual({ ok: false, error: `Cannot open ${source}: it is not UTF-8 text` });
  });

  it('answers null on Escape', async () => {
    const command = await start('open_file', { title: 'Import cancelled', kind: 'json' });
    await cancelFileDialog('Import cancelled');
    expect(await command.outcome()).toEqual({ ok: true, value: null });
    expect(existsSync(join(folder, 'restore me.json'))).toBe(false);
  });
});
