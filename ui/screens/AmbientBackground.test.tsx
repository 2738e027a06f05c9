// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { AmbientBackground } from './AmbientBackground';
import { REDUCED_MOTION_QUERY } from './ambient/reducedMotion';

const fills: string[] = [];
const fakeContext = {
  clearRect: () => {},
  beginPath: () => {},
  arc: () => {},
  fill() {
    fills.push(this.fillStyle);
  },
  fillStyle: '',
  globalAlpha: 1,
};

let nextHandle = 0;
let requestFrame: MockInstance<typeof window.requestAnimationFrame>;
let cancelFrame: MockInstance<typeof window.cancelAnimationFrame>;
let addListener: MockInstance<typeof window.addEventListener>;
let removeListener: MockInstance<typeof window.removeEventListener>;

function resizeCalls(spy: MockInstance<typeof window.addEventListener>) {
  return spy.mock.calls.filter(([type]) => type === 'resize').map(([, listener]) => listener);
}

beforeEach(() => {
  fills.length = 0;
  requestFrame = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => ++nextHandle);
  cancelFrame = vi.spyOn(window, 'cancelAnimationFrame').mockImplementation(() => {});
  addListener = vi.spyOn(window, 'addEventListener');
  removeListener = vi.spyOn(window, 'removeEventListener');
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function withContext(context: object | null) {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as CanvasRenderingContext2D | null);
}

describe('AmbientBackground', () => {
  it('lays a fixed full-window canvas under the screens that takes no pointer input', () => {
    withContext(fakeContext);
    const { container } = render(<AmbientBackground theme="dark" />);
    const canvas = container.querySelector('canvas')!;
    expect(canvas.style.position).toBe('fixed');
    expect(canvas.style.inset).toBe('0');
    expect(canvas.style.width).toBe('100%');
    expect(canvas.style.height).toBe('100%');
    expect(canvas.style.pointerEvents).toBe('none');
    expect(canvas.style.zIndex).toBe('0');
    expect([canvas.width, canvas.height]).toEqual([window.innerWidth, window.innerHeight]);
  });

  it('draws nothing and starts no loop without a 2D context', () => {
    withContext(null);
    render(<AmbientBackground theme="dark" />);
    expect(requestFrame).not.toHaveBeenCalled();
    expect(resizeCalls(addListener)).toEqual([]);
  });

  it('restarts in the new colour only when the theme crosses between dark and not dark', () => {
    withContext(fakeContext);
    const { rerender } = render(<AmbientBackground theme="dark" />);
    expect(new Set(fills)).toEqual(new Set(['rgb(255, 255, 255)']));
    const firstHandle = nextHandle;

    fills.length = 0;
    rerender(<AmbientBackground theme="light" />);
    expect(cancelFrame).toHaveBeenCalledWith(firstHandle);
    expect(fills.length).toBeGreaterThan(0);
    expect(new Set(fills)).toEqual(new Set(['rgb(58, 80, 122)']));

    fills.length = 0;
    rerender(<AmbientBackground theme="sepia" />);
    expect(cancelFrame).toHaveBeenCalledTimes(1);
    expect(fills).toEqual([]);
  });

  it('cancels its frame and removes its resize listener when removed', () => {
    withContext(fakeContext);
    const { unmount } = render(<AmbientBackground theme="light" />);
    const [listener] = resizeCalls(addListener);
    unmount();
    expect(cancelFrame).toHaveBeenCalledWith(nextHandle);
    expect(resizeCalls(removeListener)).toEqual([listener]);
  });
});

/** A stand-in for the system's motion preference that the test can change, as the system settings would. */
function motionPreference(reduce: boolean) {
  const listeners = new Set<() => void>();
  const asked: string[] = [];
  const list = {
    get matches() {
      return reduce;
    },
    addEventListener: (_: 'change', listener: () => void) => listeners.add(listener),
    removeEventListener: (_: 'change', listener: () => void) => listeners.delete(listener),
  };
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    value: (query: string) => {
      asked.push(query);
      return list;
    },
  });
  return {
    asked,
    listeners,
    set(next: boolean) {
      reduce = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

describe('AmbientBackground and the system motion preference', () => {
  afterEach(() => {
    Reflect.deleteProperty(window, 'matchMedia');
  });

  it('draws one still frame and starts no loop when less motion is asked for', () => {
    withContext(fakeContext);
    const preference = motionPreference(true);
    render(<AmbientBackground theme="dark" />);
    expect(preference.asked).toContain(REDUCED_MOTION_QUERY);
    expect(fills.length).toBe(28);
    expect(requestFrame).not.toHaveBeenCalled();
  });

  it('starts drifting when the preference is lifted and stands still again when it returns', () => {
    withContext(fakeContext);
    const preference = motionPreference(true);
    render(<AmbientBackground theme="light" />);
    preference.set(false);
    expect(requestFrame).toHaveBeenCalledTimes(1);

    const drawnBefore = fills.length;
    preference.set(true);
    expect(cancelFrame).toHaveBeenCalledWith(nextHandle);
    expect(requestFrame).toHaveBeenCalledTimes(1);
    expect(fills.length).toBe(drawnBefore + 28);
  });

  it('stops following the preference when removed', () => {
    withContext(fakeContext);
    const preference = motionPreference(false);
    const { unmount } = render(<AmbientBackground theme="dark" />);
    expect(requestFrame).toHaveBeenCalledTimes(1);
    unmount();
    expect(preference.listeners.size).toBe(0);
  });
});
