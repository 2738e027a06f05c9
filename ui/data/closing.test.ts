import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_WAIT_MS, ClosingGuard } from './closing';

function shellDouble() {
  const handlers = new Map<string, () => void>();
  return {
    handlers,
    invoke: vi.fn(() => Promise.resolve(null)),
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
    let finish!: (settled: boolean) => void;
    const settle = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const shell = shellDouble();
    const guard = new ClosingGuard({ settle }, shell);
    guard.start();
    shell.handlers.get('close-requested')?.();
    shell.handlers.get('close-requested')?.();
    expect(guard.getSnapshot().saving).toBe(true);
    expect(settle).toHaveBeenCalledTimes(1);
    expect(settle).toHaveBeenCalledWith(CLOSE_WAIT_MS);
    expect(shell.invoke).not.toHaveBeenCalled();
    finish(true);
    await vi.waitFor(() => expect(shell.invoke).toHaveBeenCalledWith('close_window'));
    expect(shell.invoke).toHaveBeenCalledTimes(1);
  });

  it('closes with a warning when the writes are not answered in time', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = shellDouble();
    await new ClosingGuard({ settle: () => Promise.resolve(false) }, shell).close();
    expect(warn).toHaveBeenCalled();
    expect(shell.invoke).toHaveBeenCalledWith('close_window');
  });

  it('starts without a shell, as in a plain browser', async () => {
    const shell = { invoke: vi.fn(), listen: vi.fn(() => Promise.reject(new Error('no shell'))) };
    expect(() => new ClosingGuard({ settle: () => Promise.resolve(true) }, shell).start()).not.toThrow();
    await Promise.resolve();
  });
});
