import { describe, expect, it } from 'vitest';
import { drawFrame, startAmbientLoop, type AmbientContext, type AmbientHost, type AmbientMotion } from './loop';
import { dotColor, makeParticles, PARTICLE_COUNT } from './particles';
import { seededRandom } from './testRandom';

class FakeWindow implements AmbientHost {
  innerWidth = 1200;
  innerHeight = 750;
  readonly frames = new Map<number, FrameRequestCallback>();
  readonly cancelled: number[] = [];
  readonly resizeListeners = new Set<() => void>();
  private lastHandle = 0;

  requestAnimationFrame(callback: FrameRequestCallback): number {
    this.frames.set(++this.lastHandle, callback);
    return this.lastHandle;
  }
  cancelAnimationFrame(handle: number): void {
    this.cancelled.push(handle);
    this.frames.delete(handle);
  }
  addEventListener(_: 'resize', listener: () => void): void {
    this.resizeListeners.add(listener);
  }
  removeEventListener(_: 'resize', listener: () => void): void {
    this.resizeListeners.delete(listener);
  }

  runFrame(): void {
    const [handle, callback] = [...this.frames][0] ?? [];
    if (handle === undefined || !callback) throw new Error('no frame is pending');
    this.frames.delete(handle);
    callback(0);
  }
  resize(width: number, height: number): void {
    this.innerWidth = width;
    this.innerHeight = height;
    for (const listener of this.resizeListeners) listener();
  }
}

interface Dot {
  x: number;
  y: number;
  radius: number;
  fill: string;
  alpha: number;
}

/** Records what one frame draws: clears and the dots filled since the last clear. */
class RecordingContext implements AmbientContext {
  fillStyle: AmbientContext['fillStyle'] = '#000';
  globalAlpha = 1;
  clears = 0;
  dots: Dot[] = [];
  private path: Omit<Dot, 'fill' | 'alpha'> | null = null;

  clearRect(): void {
    this.clears++;
    this.dots = [];
  }
  beginPath(): void {
    this.path = null;
  }
  arc(x: number, y: number, radius: number, start: number, end: number): void {
    expect([start, end]).toEqual([0, Math.PI * 2]);
    this.path = { x, y, radius };
  }
  fill(): void {
    if (!this.path) throw new Error('fill without a path');
    this.dots.push({ ...this.path, fill: this.fillStyle as string, alpha: this.globalAlpha });
  }
}

function start(dark = false, motion: AmbientMotion = 'drift') {
  const host = new FakeWindow();
  const surface = { width: 300, height: 150 };
  const context = new RecordingContext();
  const stop = startAmbientLoop(surface, context, host, dotColor(dark), seededRandom(11), motion);
  return { host, surface, context, stop };
}

describe('the ambient loop', () => {
  it('sizes the surface to the window and draws the first frame at once', () => {
    const { host, surface, context } = start();
    expect(surface).toEqual({ width: 1200, height: 750 });
    expect(context.clears).toBe(1);
    expect(context.dots).toHaveLength(PARTICLE_COUNT);
    expect(host.frames.size).toBe(1);
    expect(new Set(context.dots.map((dot) => dot.fill))).toEqual(new Set(['rgb(58, 80, 122)']));
  });

  it('fills each dot at its new place, size and unrounded opacity', () => {
    const random = seededRandom(5);
    const particles = makeParticles(640, 480, random);
    const context = new RecordingContext();
    drawFrame(context, particles, 640, 480, dotColor(true), random);
    expect(context.dots).toEqual(
      particles.map((p) => ({ x: p.x, y: p.y, radius: p.size, fill: 'rgb(255, 255, 255)', alpha: p.opacity })),
    );
  });

  it('draws one clear and every dot per animation frame, moving the dots', () => {
    const { host, context } = start(true);
    const before = context.dots.map(({ x, y }) => [x, y]);
    host.runFrame();
    host.runFrame();
    expect(context.clears).toBe(3);
    expect(context.dots).toHaveLength(PARTICLE_COUNT);
    expect(context.dots.map(({ x, y }) => [x, y])).not.toEqual(before);
    expect(context.dots.every((dot) => dot.fill === 'rgb(255, 255, 255)')).toBe(true);
    expect(host.frames.size).toBe(1);
  });

  it('places every dot anew inside the new size on a resize', () => {
    const { host, surface, context } = start();
    host.runFrame();
    const oldDots = context.dots.map(({ x, y }) => `${x},${y}`);
    host.resize(400, 300);
    expect(surface).toEqual({ width: 400, height: 300 });
    host.runFrame();
    expect(context.dots).toHaveLength(PARTICLE_COUNT);
    for (const dot of context.dots) {
      expect(oldDots).not.toContain(`${dot.x},${dot.y}`);
      // New dots start inside and move at most 0.15 px in their first frame.
      expect(dot.x).toBeGreaterThan(-0.2);
      expect(dot.x).toBeLessThan(400.2);
      expect(dot.y).toBeGreaterThan(-0.2);
      expect(dot.y).toBeLessThan(300.2);
    }
  });

  it('cancels the pending frame and removes its resize listener when stopped', () => {
    const { host, context, stop } = start();
    host.runFrame();
    const pending = [...host.frames.keys()];
    stop();
    expect(host.cancelled).toEqual(pending);
    expect(host.frames.size).toBe(0);
    expect(host.resizeListeners.size).toBe(0);
    expect(context.clears).toBe(2);
  });
});

describe('the still field', () => {
  it('draws one frame at once and asks for no animation frame', () => {
    const { host, surface, context } = start(true, 'still');
    expect(surface).toEqual({ width: 1200, height: 750 });
    expect(context.clears).toBe(1);
    expect(context.dots).toHaveLength(PARTICLE_COUNT);
    expect(host.frames.size).toBe(0);
  });

  it('draws the new size once on a resize and stays still', () => {
    const { host, surface, context } = start(false, 'still');
    host.resize(400, 300);
    expect(surface).toEqual({ width: 400, height: 300 });
    expect(context.clears).toBe(2);
    expect(context.dots).toHaveLength(PARTICLE_COUNT);
    expect(context.dots.every((dot) => dot.x < 400.2 && dot.y < 300.2)).toBe(true);
    expect(host.frames.size).toBe(0);
  });

  it('removes its resize listener and cancels nothing when stopped', () => {
    const { host, stop } = start(false, 'still');
    stop();
    expect(host.resizeListeners.size).toBe(0);
    expect(host.cancelled).toEqual([]);
  });
});
