// Answering the program's file dialogs (GTK's file chooser) as a person does:
// through the keyboard, with XTEST input into the dialog found by its title.
import { spawnSync } from 'node:child_process';
import { eventually, sleep } from './desktop-app';
import { xdotool } from './desktop';

/** Visible windows whose name matches the regular expression. */
function windowsNamed(pattern: string): string[] {
  // xdotool exits with 1 when it finds none.
  const result = spawnSync('xdotool', ['search', '--onlyvisible', '--name', pattern], { encoding: 'utf8' });
  return result.stdout.split('\n').filter(Boolean);
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The one visible dialog with exactly this title, once it shows. */
export function findFileDialog(title: string, limitMs = 15_000): Promise<string> {
  return eventually(
    `the file dialog "${title}"`,
    () => {
      const ids = windowsNamed(`^${escapeRegExp(title)}$`);
      return ids.length === 1 ? ids[0] : undefined;
    },
    limitMs,
  );
}

/** Waits until no dialog with this title is shown any more. */
export function fileDialogGone(title: string, limitMs = 15_000): Promise<true> {
  return eventually(
    `the file dialog "${title}" to close`,
    () => (windowsNamed(`^${escapeRegExp(title)}$`).length === 0 ? true : undefined),
    limitMs,
  );
}

/** Gives the window the keyboard; there may be no window manager to do it. */
async function focus(window: string): Promise<void> {
  await eventually(`keyboard focus on window ${window}`, () => {
    spawnSync('xdotool', ['windowfocus', '--sync', window]);
    return xdotool('getwindowfocus', '-f') === window ? true : undefined;
  });
  // GTK maps its widgets a moment after the window: keys sent earlier are lost.
  await sleep(300);
}

/**
 * Chooses `path` in the dialog titled `title` and accepts it with Return. In
 * a save dialog the name field, which has the focus with the suggested name
 * selected, takes a whole path; in an open dialog a typed '/' opens the
 * location field. Delete then drops any completion GTK put after the typed text.
 */
export async function answerFileDialog(title: string, path: string): Promise<void> {
  if (!path.startsWith('/')) throw new Error(`answerFileDialog needs an absolute path, not ${path}`);
  const dialog = await findFileDialog(title);
  await focus(dialog);
  xdotool('key', '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--delay', '30', path);
  await sleep(200);
  xdotool('key', 'Delete', 'Return');
}

/** Closes the dialog titled `title` with Escape, as a person who changed their mind. */
export async function cancelFileDialog(title: string): Promise<void> {
  const dialog = await findFileDialog(title);
  await focus(dialog);
  xdotool('key', 'Escape');
  await fileDialogGone(title);
}

/** The window that `window` is transient for, from its WM_TRANSIENT_FOR property. */
export function transientFor(window: string): string | undefined {
  const result = spawnSync('xprop', ['-id', window, 'WM_TRANSIENT_FOR'], { encoding: 'utf8' });
  const id = /window id # (0x[0-9a-f]+)/.exec(result.stdout)?.[1];
  return id === undefined ? undefined : String(Number.parseInt(id, 16));
}

/**
 * Answers GTK's question whether to replace the file chosen in the save dialog
 * titled `title`: Return takes its default, Replace; Escape keeps the file and
 * goes back to the file dialog.
 */
export async function answerOverwrite(title: string, choice: 'replace' | 'keep'): Promise<void> {
  const dialog = await findFileDialog(title);
  // The question has no title; it is the untitled window that stands over the file dialog.
  const question = await eventually('the question whether to replace the file', () =>
    windowsNamed('^$').find((id) => transientFor(id) === dialog),
  );
  await focus(question);
  xdotool('key', choice === 'replace' ? 'Return' : 'Escape');
  await eventually('the question to close', () => (windowsNamed('^$').includes(question) ? undefined : true));
}
