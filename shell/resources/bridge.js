// Injected by the shell into the interface's top frame before any page script.
// Defines window.corvane: invoke, listen and openUrl over WebKit's message handler.
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvane;
  if (!channel || window.corvane) return;

  // The shell puts this run's key here and answers only messages that carry it:
  // frames inside the page have the same handler, but not this script.
  const key = '__CORVANE_FRAME_KEY__';
  const post = (message) => channel.postMessage({ ...message, key });
  // WebKit rejects with an Error carrying the native text; callers get the text itself.
  const unwrap = (error) => Promise.reject(error instanceof Error ? error.message : String(error));

  const handlers = new Map();
  let nextListenerId = 1;

  const invoke = (name, args) =>
    post({ kind: 'invoke', name: String(name), args: JSON.stringify(args === undefined ? {} : args) })
      .then((json) => JSON.parse(json), unwrap);

  const listen = (name, handler) => {
    const id = nextListenerId++;
    return post({ kind: 'listen', name: String(name), id }).then(() => {
      handlers.set(id, { name: String(name), handler });
      return () => {
        if (handlers.delete(id)) post({ kind: 'unlisten', id }).catch(() => {});
      };
    }, unwrap);
  };

  const openUrl = (url) => post({ kind: 'openUrl', url: String(url) }).then(() => undefined, unwrap);

  // Native code calls this to deliver an event to the handlers registered at this moment.
  Object.defineProperty(window, '__corvaneDispatch', {
    value: (name, payload) => {
      for (const { name: wanted, handler } of [...handlers.values()]) {
        if (wanted !== name) continue;
        try {
          handler({ payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  Object.defineProperty(window, 'corvane', {
    value: Object.freeze({ invoke, listen, openUrl }),
    enumerable: true,
  });

  // What the content policy blocks goes to the console and to the shell's log.
  document.addEventListener('securitypolicyviolation', (event) => {
    const text =
      `Content-Security-Policy blocked ${event.blockedURI || 'an inline resource'} (${event.effectiveDirective})` +
      (event.sourceFile ? ` at ${event.sourceFile}:${event.lineNumber}` : '');
    console.error(`[csp] ${text}`);
    post({ kind: 'report', text }).catch(() => {});
  });

  // Links that ask for a new window (target _blank, or Ctrl/Shift held) go to the
  // system's default handler instead, for the schemes the opener accepts.
  const OPENABLE = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const anchor = target && target.closest('a[href]');
    if (!anchor) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    // SVG links keep their address in an animated string, so read the attribute.
    let url;
    try {
      url = new URL(anchor.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!OPENABLE.has(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href).catch((error) => console.error('[opener]', error));
  });
})();
