// Killing the real program the way a crash or a power cut of the program
// does: every process of it at once, its window process and the web engine's
// processes under it, none given a chance to finish what it was doing.
import { readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { APP, type DesktopHome } from './desktop';

/** One running process, told apart from a later one that reuses its pid by its start time. */
export interface ProgramProcess {
  pid: number;
  ppid: number;
  /** Clock ticks after boot at which it started (field 22 of /proc/<pid>/stat). */
  start: string;
  name: string;
  state: string;
}

function readProcess(pid: number): ProgramProcess | null {
  let text: string;
  try {
    text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  // The name sits in parentheses and may hold spaces or parentheses of its own.
  const open = text.indexOf('(');
  const close = text.lastIndexOf(')');
  const rest = text.slice(close + 2).split(' ');
  return { pid, ppid: Number(rest[1]), start: rest[19]!, name: text.slice(open + 1, close), state: rest[0]! };
}

function allProcesses(): ProgramProcess[] {
  return readdirSync('/proc')
    .filter((entry) => /^[0-9]+$/.test(entry))
    .map((entry) => readProcess(Number(entry)))
    .filter((process): process is ProgramProcess => process !== null);
}

/**
 * Whether the process runs the program on `home`. A build that replaced the
 * executable meanwhile leaves the running one marked as deleted: it is still
 * the program.
 */
function isProgram(pid: number, home: DesktopHome): boolean {
  try {
    if (readlinkSync(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '') !== realpathSync(APP)) return false;
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home.root}`);
  } catch {
    return false;
  }
}

/** The program's processes on `home`: its window processes and everything they started, WebKit's processes among them. */
export function programTree(home: DesktopHome): ProgramProcess[] {
  const all = allProcesses();
  const roots = new Set(all.filter((process) => isProgram(process.pid, home)).map((process) => process.pid));
  const tree = all.filter((process) => roots.has(process.pid));
  for (let index = 0; index < tree.length; index++) {
    const parent = tree[index]!.pid;
    tree.push(...all.filter((process) => process.ppid === parent && !tree.some((known) => known.pid === process.pid)));
  }
  return tree;
}

/** Whether the process is still the one that was found: not ended, not reaped and not replaced by another under its pid. */
function stillRunning(process: ProgramProcess): boolean {
  const now = readProcess(process.pid);
  return now !== null && now.start === process.start && now.state !== 'Z';
}

function signal(process: ProgramProcess, name: NodeJS.Signals): void {
  try {
    globalThis.process.kill(process.pid, name);
  } catch {
    // ended meanwhile
  }
}

/**
 * Stops every process of the program's tree (found beforehand with
 * programTree, so that the kill does not wait for a scan), then kills them
 * all: none runs on after another has gone. Processes started since the tree
 * was found are taken too. Waits until none is left and returns what it killed.
 */
export async function killProgramTree(home: DesktopHome, known: readonly ProgramProcess[]): Promise<ProgramProcess[]> {
  const frozen = known.filter(stillRunning);
  for (const process of frozen) signal(process, 'SIGSTOP');
  if (frozen.length === 0) throw new Error(`no process of the program on ${home.root} was running`);
  // Stopped processes start nothing new, so this scan is the last word.
  for (const process of programTree(home)) {
    if (!frozen.some((one) => one.pid === process.pid && one.start === process.start)) {
      signal(process, 'SIGSTOP');
      frozen.push(process);
    }
  }
  for (const process of frozen) signal(process, 'SIGKILL');
  const deadline = Date.now() + 10_000;
  while (frozen.some(stillRunning)) {
    if (Date.now() > deadline) {
      const left = frozen.filter(stillRunning).map((process) => `${process.pid} ${process.name}`);
      throw new Error(`the program's processes outlived SIGKILL: ${left.join(', ')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return frozen;
}
