import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, openUrl, SHELL_MISSING, type NativeBridge } from './bridge';

function withWindow(win: Partial<Window>) {
  vi.stubGlobal('window', win);
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('shell bridge client', () => {
  it('rejects invoke and listen with a clear error when the shell is absent', async () => {
    withWindow({});
    await expect(invoke('start_oauth_server')).rejects.toThrow(SHELL_MISSING);
    await expect(listen('google-oauth-callback', () => {})).rejects.toThrow(SHELL_MISSING);
  });

  it('falls back to window.open for openUrl without the shell', async () => {
    const open = vi.fn();
    withWindow({ open });
    await openUrl('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener');
  });

  it('forwards to the native bridge when present', async () => {
    const bridge: NativeBridge = {
      invoke: vi.fn().mockResolvedValue('4242'),
      listen: vi.fn().mockResolvedValue(() => {}),
      openUrl: vi.fn().mockResolvedValue(undefined),
    };
    withWindow({ corvane: bridge });
    await expect(invoke<string>('start_oauth_server')).resolves.toBe('4242');
    expect(bridge.invoke).toHaveBeenCalledWith('start_oauth_server', {});
    await openUrl('mailto:a@b.c');
    expect(bridge.openUrl).toHaveBeenCalledWith('mailto:a@b.c');
  });
});
