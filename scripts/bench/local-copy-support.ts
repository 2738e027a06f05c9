// What the local-copy benchmarks share: the processes under a root and their
// memory, the emulator account a run signs in to, and how figures are printed.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { basename } from 'node:path';

/** The workload both engines run: toggles timed one by one, edits over the projects, and the idle time after them. */
export const WORKLOAD = {
  toggles: 20,
  edits: 500,
  editedProjects: 50,
  idleMs: 120_000,
  /** How long after the list is drawn "after loading" is read. */
  loadedSettleMs: 10_000,
} as const;

export const AUTH = `http://127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? 9099}`;

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// ---- processes ----

function parentsOf(): Map<number, number[]> {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
    } catch {
      // ended while we looked
    }
  }
  return children;
}

export function descendants(root: number): number[] {
  const children = parentsOf();
  const found: number[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.pop()!;
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

export const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

export interface TreePss {
  mib: number;
  /** By process name (see processName): the program and WebKit's processes, or Chromium's by kind. */
  byProcess: Map<string, number>;
  /** The page's process's PSS by kind of mapping: malloc's heap, other anonymous memory (the JavaScript heap, the engine's allocators), files. */
  web: Map<string, number>;
}

/** PSS in MiB of one process by kind of mapping. */
function pssByMapping(pid: number): Map<string, number> {
  const kinds = new Map<string, number>();
  let kind = '';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      const name = header[1] ?? '';
      kind = name === '' ? 'anonymous' : name.startsWith('[') ? name : 'files';
      continue;
    }
    const pss = /^Pss:\s+(\d+)/.exec(line);
    if (pss) kinds.set(kind, (kinds.get(kind) ?? 0) + Number(pss[1]) / 1024);
  }
  return kinds;
}

/** A process's name among its tree: its executable's, with Chromium's kind of process (--type) after it. */
function processName(pid: number): string {
  const name = basename(readlinkSync(`/proc/${pid}/exe`));
  const type = /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' '))?.[1];
  return type ? `${name} ${type}` : name;
}

/** The processes under `root` of that name (see processName), leaving out any that ended meanwhile. */
export function processesNamed(root: number, name: string): number[] {
  return descendants(root).filter((pid) => {
    try {
      return processName(pid) === name;
    } catch {
      return false;
    }
  });
}

/**
 * PSS in MiB of `root` and every process under it (WebKit's web, network and
 * other processes; Chromium's renderers, GPU and utility processes), with the
 * page's process (named so, or with that pid) by kind of mapping.
 */
export function treePss(root: number, page: string | number = 'WebKitWebProcess'): TreePss {
  const byProcess = new Map<string, number>();
  let web = new Map<string, number>();
  let mib = 0;
  for (const pid of descendants(root)) {
    try {
      const value = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
      const name = processName(pid);
      byProcess.set(name, (byProcess.get(name) ?? 0) + value);
      mib += value;
      if (name === page || pid === page) web = pssByMapping(pid);
    } catch {
      // ended meanwhile
    }
  }
  return { mib, byProcess, web };
}

/** Nanoseconds on a CPU and waiting for one (schedstat), of one thread or of every thread of a process. */
export function cpuTime(pid: number, thread: 'main' | 'all'): { run: number; wait: number } {
  const threads = thread === 'main' ? [pid] : readdirSync(`/proc/${pid}/task`).map(Number);
  let run = 0;
  let wait = 0;
  for (const tid of threads) {
    try {
      const [onCpu = 0, queued = 0] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ').map(Number);
      run += onCpu;
      wait += queued;
    } catch {
      // a thread that ended meanwhile
    }
  }
  return { run, wait };
}

// ---- the account ----

export async function authCall<T>(method: string, body: Record<string, unknown>): Promise<T> {
  const response = await fetch(`${AUTH}/identitytoolkit.googleapis.com/v1/accounts:${method}?key=demo-api-key`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`Auth emulator ${method}: ${response.status} ${await response.text()}`);
  return (await response.json()) as T;
}

/**
 * Puts the account back, under the same uid, when the Auth emulator has lost
 * it: other runs on this machine may restart the shared emulators.
 */
export async function keepAccount(uid: string, email: string, password: string): Promise<void> {
  for (
    let tries = 0;
    !(await fetch(`${AUTH}/`).then(
      () => true,
      () => false,
    ));
    tries++
  ) {
    if (tries > 60) throw new Error(`The Auth emulator at ${AUTH} is not running`);
    await sleep(1000);
  }
  const there = await authCall('signInWithPassword', { email, password }).then(
    () => true,
    () => false,
  );
  if (there) return;
  const response = await fetch(`${AUTH}/identitytoolkit.googleapis.com/v1/projects/demo-corvane/accounts:batchCreate`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer owner' },
    body: JSON.stringify({ users: [{ localId: uid, email, rawPassword: password }] }),
  });
  if (!response.ok) throw new Error(`The account could not be made again: ${response.status} ${await response.text()}`);
}

// ---- figures ----

export function stats(samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return `median ${at(0.5).toFixed(1)}, p95 ${at(0.95).toFixed(1)}, max ${(sorted.at(-1) ?? NaN).toFixed(1)} (${sorted.length})`;
}

export function row(label: string, value: string, goal = ''): void {
  console.log(`  ${label.padEnd(46)} ${value.padEnd(44)} ${goal}`);
}

/** A reading's change against the one after loading, in per cent. */
export function changeFrom(loaded: TreePss, value: number): string {
  return `${value >= loaded.mib ? '+' : ''}${(((value - loaded.mib) / loaded.mib) * 100).toFixed(1)} %`;
}

/** A reading by process, and the page's process by kind of mapping under `pageLabel`. */
export function pssParts(pss: TreePss, pageLabel: string): string {
  const byKind = [...pss.web]
    .filter(([, mib]) => mib >= 1)
    .map(([kind, mib]) => `${kind} ${mib.toFixed(0)}`)
    .join(', ');
  return `${[...pss.byProcess].map(([name, mib]) => `${name} ${mib.toFixed(0)}`).join(', ')} (${pageLabel}: ${byKind})`;
}

export const machineLoad = () => `machine load ${loadavg()[0]?.toFixed(2)} (1 min, ${cpus().length} CPUs)`;
