// A small W3C WebDriver client over fetch: just the commands our suites use.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

export type Action = Record<string, unknown>;

export class WebDriverError extends Error {}

export class WebDriverSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(base: string, capabilities: Record<string, unknown>): Promise<WebDriverSession> {
    const value = await request<{ sessionId: string }>(base, 'POST', '/session', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new WebDriverSession(base, value.sessionId);
  }

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  delete(): Promise<unknown> {
    return this.call('DELETE', '');
  }
  navigate(url: string): Promise<unknown> {
    return this.call('POST', '/url', { url });
  }
  url(): Promise<string> {
    return this.call('GET', '/url');
  }
  title(): Promise<string> {
    return this.call('GET', '/title');
  }
  refresh(): Promise<unknown> {
    return this.call('POST', '/refresh', {});
  }
  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args });
  }
  /** Runs an async script: the last argument is the callback that finishes it. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/async', { script, args });
  }
  async find(selector: string): Promise<ElementRef> {
    return this.call('POST', '/element', { using: 'css selector', value: selector });
  }
  click(element: ElementRef): Promise<unknown> {
    return this.call('POST', `/element/${element[ELEMENT_KEY]}/click`, {});
  }
  sendKeys(element: ElementRef, text: string): Promise<unknown> {
    return this.call('POST', `/element/${element[ELEMENT_KEY]}/value`, { text });
  }
  perform(actions: Action[]): Promise<unknown> {
    return this.call('POST', '/actions', { actions });
  }
  releaseActions(): Promise<unknown> {
    return this.call('DELETE', '/actions');
  }
  /** Makes later commands act inside the frame of `element`, or in the top page again with null. */
  switchToFrame(element: ElementRef | null): Promise<unknown> {
    return this.call('POST', '/frame', { id: element });
  }
  windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return this.call('GET', '/window/rect');
  }

  /** Polls a script until it returns a truthy value; a page that is being replaced meanwhile counts as not yet. */
  async waitFor<T>(script: string, timeoutMs = 10_000, ...args: unknown[]): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    let last: T | undefined;
    while (Date.now() < deadline) {
      try {
        last = await this.execute<T>(script, ...args);
      } catch (error) {
        if (!(error instanceof WebDriverError && /no such frame|unload/.test(error.message))) throw error;
        last = undefined;
      }
      if (last) return last;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new WebDriverError(`timed out waiting for: ${script} (last: ${JSON.stringify(last)})`);
  }
}

export { ELEMENT_KEY };

async function request<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await response.json()) as { value: T & { error?: string; message?: string } };
  if (!response.ok) {
    throw new WebDriverError(`${method} ${path}: ${json.value.error ?? response.status} ${json.value.message ?? ''}`);
  }
  return json.value;
}
