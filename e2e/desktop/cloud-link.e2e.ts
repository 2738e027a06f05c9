import { spawn } from 'node:child_process';
import { afterEach, describe, expect, it } from 'vitest';
import { CLOUD_PORTS, openCloudLink, type CloudLink } from '../support/cloud-link';
import { makeHome, type DesktopHome } from '../support/desktop';
import {
  accountUid,
  closeThroughWindowManager,
  cloudDocuments,
  createProject,
  endTest,
  launch,
  live,
  newEmail,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  waitForIdea,
  type Launch,
} from '../support/desktop-app';

const PASSWORD = 'secret-123';

/** How long the link stays cut after the idea was added, and how long the idea is then waited for in the cloud. */
const CUT_MS = 6_000;
const BACK_WITHIN_MS = 30_000;
/** How soon after the restore the idea must be in the cloud. */
const BACK_GOAL_MS = 5_000;

let link: CloudLink | undefined;
let home: DesktopHome | undefined;
let program: Launch | undefined;

afterEach(async (context) => {
  await endTest(context, { program, home, link });
  program = undefined;
  home = undefined;
  link = undefined;
});

/**
 * What a plain HTTP request from inside the program's namespace to the Firestore
 * port gets: its status code, or curl's exit status when no answer came
 * (7 refused, 52 empty reply, 56 connection reset). Run without blocking: the
 * link's outer relay lives in this process.
 */
async function fromInside(cloud: CloudLink): Promise<string> {
  const [file, ...args] = cloud.inside([
    'curl',
    '-s',
    '-o',
    '/dev/null',
    '-m',
    '5',
    '-w',
    '%{http_code}',
    `http://127.0.0.1:${CLOUD_PORTS.firestore}/`,
  ]);
  const curl = spawn(file!, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  let output = '';
  curl.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const status = await new Promise<number | null>((done) => curl.once('close', done));
  return status === 0 ? `HTTP ${output}` : `curl exit ${status}`;
}

/**
 * A connection from inside the namespace to the Firestore port with a request
 * half sent, so that the emulator keeps it open; `ended` settles when it closes.
 */
async function holdFromInside(cloud: CloudLink): Promise<{ ended: Promise<unknown>; open(): boolean }> {
  const script = `const socket = require('node:net').connect(${CLOUD_PORTS.firestore}, '127.0.0.1', () => {
    socket.write('GET / HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n');
    console.log('open');
  });
  socket.on('error', () => undefined);
  socket.on('close', () => process.exit(0));`;
  const [file, ...args] = cloud.inside([process.execPath, '-e', script]);
  const holder = spawn(file!, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((done) => holder.once('exit', done));
  await new Promise((done) => holder.stdout.once('data', done));
  return { ended, open: () => holder.exitCode === null };
}

describe('a cut link to the cloud', () => {
  it(
    'keeps the idea added while cut out of the cloud, and sends it once the link is back',
    { timeout: 120_000 },
    async () => {
      link = await openCloudLink();
      home = makeHome();
      const email = newEmail('cut');
      program = await launch(home, { link });
      const session = program.session;
      await signUp(session, email, PASSWORD);
      const projectId = await createProject(session, 'Cut off');
      const uid = await accountUid(email);
      const projects = await readUntil(
        () => cloudDocuments(uid, 'projects'),
        (documents) => live(documents).some((project) => project.id === projectId),
      );
      expect(live(projects).map((project) => project.id)).toContain(projectId);
      const cloudIdeas = async () =>
        live(await cloudDocuments(uid, 'ideas'))
          .filter((idea) => idea.path.includes(`/projects/${projectId}/ideas/`))
          .map((idea) => idea.fields.text);
      expect(await fromInside(link)).toBe('HTTP 200');

      const held = await holdFromInside(link);
      // Time for the connection to be dropped before the cut: the check is that it is not.
      await sleep(500);
      expect(held.open(), 'a connection to the cloud before the cut').toBe(true);

      link.cut();
      expect(
        await Promise.race([held.ended.then(() => 'closed'), sleep(2_000).then(() => 'still open')]),
        'a connection open at the cut',
      ).toBe('closed');
      expect(['curl exit 7', 'curl exit 52', 'curl exit 56']).toContain(await fromInside(link));
      const text = 'Written while cut off';
      await submitQuickIdea(session, text);
      await waitForIdea(session, text);
      // Read the whole time: a write that slipped past the cut would show up here.
      const whileCut = await readUntil(cloudIdeas, (texts) => texts.includes(text), CUT_MS);
      expect(whileCut).toEqual([]);

      link.restore();
      expect(await fromInside(link)).toBe('HTTP 200');
      const restoredAt = Date.now();
      const afterRestore = await readUntil(cloudIdeas, (texts) => texts.includes(text), BACK_WITHIN_MS);
      const backMs = Date.now() - restoredAt;
      console.info(`the idea written while cut off was in the cloud ${backMs} ms after the restore`);
      expect(afterRestore, `${backMs} ms after the restore`).toEqual([text]);
      expect(backMs, 'from the restore to the idea in the cloud').toBeLessThan(BACK_GOAL_MS);

      const closing = program;
      program = undefined;
      expect((await closeThroughWindowManager(closing)).status).toBe('0');
    },
  );
});
