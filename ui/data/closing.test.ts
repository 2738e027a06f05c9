import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_WAIT_MS, ClosingGuard } from './closing';
import type { SettleResult } from './projectStore';

function shellDouble() {
  const handlers = new Map<string, () => void>();
  return {
    handlers,
    invoke: vi.fn((_name: string) => Promise.resolve(null)),
    listen: vi.fn((name: string, handler: () => void) => {
      handlers.set(name, handler);
      return Promise.resolve(() => undefined);
    }),
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('closing the window', () => {
  it('waits for the last writes, showing that it saves, then tells the shell to close; once per request', async () => {
    let finish!: (settled: SettleResult) => void;
    const settle = vi.fn(() => new Promise<SettleResult>((resolve) => (finish = resolve)));
    const shell = shellDouble();
    const guard = new ClosingGuard({ settle }, shell);
    guard.start();
    shell.handlers.get('close-requested')?.();
    shell.handlers.get('close-requested')?.();
    expect(guard.getSnapshot().saving).toBe(true);
    expect(settle).toHaveBeenCalledTimes(1);
    expect(settle).toHaveBeenCalledWith(CLOSE_WAIT_MS);
    expect(shell.invoke).not.toHaveBeenCalled();
    finish('saved');
    await vi.waitFor(() => expect(shell.invoke).toHaveBeenCalledWith('close_window'));
    expect(shell.invoke).toHaveBeenCalledTimes(1);
  });

  it('closes with a warning when the changes are still being stored at the limit', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = shellDouble();
    await new ClosingGuard({ settle: () => Promise.resolve<SettleResult>('late') }, shell).close();
    expect(warn).toHaveBeenCalled();
    expect(shell.invoke).toHaveBeenCalledWith('close_window');
  });

  it.each<[string, SettleResult]>([
    ['stored by then', 'saved'],
    ['still not stored', 'unsaved'],
  ])(
    'keeps the window open and says so when the changes could not be stored; the next close closes, the list %s',
    async (_case, second) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const shell = shellDouble();
      let result: SettleResult = 'unsaved';
      const saveAll = vi.fn();
      const guard = new ClosingGuard({ settle: () => Promise.resolve(result) }, shell, { saveAll });
      await guard.close();
      expect(shell.invoke.mock.calls).toEqual([['keep_window']]);
      expect(guard.getSnapshot()).toEqual({ saving: false, unsaved: true });
      result = second;
      await guard.close();
      expect(shell.invoke).toHaveBeenLastCalledWith('close_window');
      expect(saveAll).toHaveBeenCalledTimes(2);
    },
  );

  it('starts without a shell, as in a plain browser', async () => {
    const shell = { invoke: vi.fn(), listen: vi.fn(() => Promise.reject(new Error('no shell'))) };
    expect(() =>
      new ClosingGuard({ settle: () => Promise.resolve<SettleResult>('saved') }, shell).start(),
    ).not.toThrow();
    await Promise.resolve();
  });
});
