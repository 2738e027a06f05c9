// Injected by the shell into the interface's top frame before any page script.
// Defines window.corvane: invoke, listen and openUrl, over a channel that
// carries strings. Each message goes out as JSON text with an id; the shell
// answers through window.__corvaneReceive with {id, ok, value|error}, and
// sends events the same way as {event, payload}.
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvane;
  if (!channel || window.corvane) return;

  // The shell puts this run's key here and answers only messages that carry it:
  // frames inside the page have the same handler, but not this script.
  const key = '__CORVANE_FRAME_KEY__';
  const pending = new Map(); // request id -> { resolve, reject }
  const handlers = new Map(); // listen request id -> { name, handler }
  let nextId = 1;

  const settle = (id, ok, result) => {
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (ok) waiting.resolve(result);
    else waiting.reject(result);
  };

  // Sends one message; its answer settles the returned promise.
  const send = (message) => {
    const id = nextId++;
    const answer = new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      const sent = channel.postMessage(JSON.stringify({ ...message, id, key }));
      // A channel that reports a refusal at once means no answer will follow.
      if (sent && typeof sent.then === 'function') {
        sent.then(undefined, (error) => settle(id, false, error instanceof Error ? error.message : String(error)));
      }
    });
    return { id, answer };
  };

  const invoke = (name, args) =>
    send({ kind: 'invoke', name: String(name), args: args === undefined ? {} : args }).answer;

  const listen = (name, handler) => {
    const { id, answer } = send({ kind: 'listen', name: String(name) });
    return answer.then(() => {
      handlers.set(id, { name: String(name), handler });
      return () => {
        if (handlers.delete(id)) send({ kind: 'unlisten', listener: id }).answer.catch(() => {});
      };
    });
  };

  const openUrl = (url) => send({ kind: 'openUrl', url: String(url) }).answer.then(() => undefined);

  // Delivers an event to the handlers registered at this moment.
  const dispatch = (name, payload) => {
    for (const { name: wanted, handler } of [...handlers.values()]) {
      if (wanted !== name) continue;
      try {
        handler({ payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  // The shell calls this with each reply or event, as JSON text.
  Object.defineProperty(window, '__corvaneReceive', {
    value: (text) => {
      const message = JSON.parse(text);
      if (typeof message.event === 'string') dispatch(message.event, message.payload);
      else settle(message.id, message.ok === true, message.ok === true ? message.value : String(message.error));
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
    send({ kind: 'report', text }).answer.catch(() => {});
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
