// Typed client of the desktop shell's services. Every call from interface code
// to native code goes through here; in a plain browser (the interface's own
// tests) the shell is absent and the fallbacks below apply.

export interface ShellEvent<T> {
  payload: T;
}

export type Unlisten = () => void;

/** What the shell's injected glue puts on `window.corvane`. */
export interface NativeBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (event: ShellEvent<unknown>) => void): Promise<Unlisten>;
  openUrl(url: string): Promise<void>;
}

declare global {
  interface Window {
    corvane?: NativeBridge;
  }
}

export const SHELL_MISSING = 'The desktop shell is not available';

function nativeBridge(): NativeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.corvane;
}

/** Calls a native command; resolves with its JSON result, rejects with its error text. */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new Error(SHELL_MISSING));
  return bridge.invoke(name, args) as Promise<T>;
}

/** Registers for a shell event; resolves once the shell has recorded it. */
export function listen<T>(name: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new Error(SHELL_MISSING));
  return bridge.listen(name, handler as (event: ShellEvent<unknown>) => void);
}

/** Opens an http, https, mailto or tel address with the system's default handler. */
export function openUrl(url: string): Promise<void> {
  const bridge = nativeBridge();
  if (bridge) return bridge.openUrl(url);
  window.open(url, '_blank', 'noopener');
  return Promise.resolve();
}
