import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { NativeBridge, ShellEvent } from './bridge';

// The glue the shell injects (shell/resources/bridge.js), run against a channel
// that records what the page posts, as the shell's web view would carry it.
const GLUE = readFileSync(new URL('../../shell/resources/bridge.js', import.meta.url), 'utf8');

interface Posted {
  id: number;
  key: string;
  kind: string;
  [field: string]: unknown;
}

function loadGlue(refuse = false) {
  const posted: Posted[] = [];
  const page: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        corvane: {
          postMessage: (text: string) => {
            posted.push(JSON.parse(text) as Posted);
            return refuse ? Promise.reject(new Error('Not allowed from this page')) : Promise.resolve(undefined);
          },
        },
      },
    },
    addEventListener: () => {},
  };
  // The glue is a script of its own; it runs here as the web view runs it, with our window and document.
  // eslint-disable-next-line @typescript-eslint/no-implied-eval
  new Function('window', 'document', GLUE)(page, { addEventListener: () => {} });
  const receive = page.__corvaneReceive as (text: string) => void;
  const last = () => {
    const message = posted.at(-1);
    if (!message) throw new Error('the page posted nothing');
    return message;
  };
  const reply = (id: number, answer: object) => receive(JSON.stringify({ id, ...answer }));
  return { corvane: page.corvane as NativeBridge, posted, receive, last, reply };
}

describe('the bridge glue', () => {
  it('posts each message as JSON text with the key and its own id', () => {
    const { corvane, posted } = loadGlue();
    void corvane.invoke('start_oauth_server', { port: 1 });
    void corvane.invoke('close_window');
    void corvane.openUrl('https://example.com/');
    expect(posted).toEqual([
      { id: 1, key: '__CORVANE_FRAME_KEY__', kind: 'invoke', name: 'start_oauth_server', args: { port: 1 } },
      { id: 2, key: '__CORVANE_FRAME_KEY__', kind: 'invoke', name: 'close_window', args: {} },
      { id: 3, key: '__CORVANE_FRAME_KEY__', kind: 'openUrl', url: 'https://example.com/' },
    ]);
  });

  it('settles each request by the id of its reply, in whatever order replies come', async () => {
    const { corvane, reply, receive } = loadGlue();
    const first = corvane.invoke('a');
    const second = corvane.invoke('b');
    const opened = corvane.openUrl('file:///etc/passwd');
    reply(2, { ok: true, value: { port: '4242' } });
    receive('{"id":99,"ok":true,"value":1}');
    reply(3, { ok: false, error: 'Not allowed to open this address' });
    reply(1, { ok: false, error: 'Unknown command: a' });
    await expect(second).resolves.toEqual({ port: '4242' });
    await expect(opened).rejects.toBe('Not allowed to open this address');
    await expect(first).rejects.toBe('Unknown command: a');
  });

  it('rejects with the text of a refusal the channel reports at once', async () => {
    const { corvane } = loadGlue(true);
    await expect(corvane.invoke('close_window')).rejects.toBe('Not allowed from this page');
  });

  it('hands events to the handlers of their name until they stop listening', async () => {
    const { corvane, last, reply, receive } = loadGlue();
    const seen: string[] = [];
    const listening = corvane.listen('close-requested', (event: ShellEvent<unknown>) => seen.push(`a ${String(event.payload)}`));
    const listen = last();
    expect(listen).toMatchObject({ kind: 'listen', name: 'close-requested' });
    receive('{"event":"close-requested","payload":0}');
    reply(listen.id, { ok: true, value: null });
    const unlisten = await listening;
    const other = corvane.listen('other', (event: ShellEvent<unknown>) => seen.push(`b ${String(event.payload)}`));
    reply(last().id, { ok: true, value: null });
    await other;

    receive('{"event":"close-requested","payload":1}');
    receive('{"event":"other","payload":2}');
    unlisten();
    expect(last()).toMatchObject({ kind: 'unlisten', listener: listen.id });
    receive('{"event":"close-requested","payload":3}');
    expect(seen).toEqual(['a 1', 'b 2']);
  });
});
