import { describe, expect, it } from 'vitest';
import {
  dotColor,
  dotStyle,
  makeParticle,
  makeParticles,
  PARTICLE_COUNT,
  stepParticle,
  type Particle,
} from './particles';
import { scriptedRandom, seededRandom } from './testRandom';

const W = 800;
const H = 600;
/** At or above the retarget chance: no new velocity target this frame. */
const NO_RETARGET = 0.5;

function still(overrides: Partial<Particle>): Particle {
  return {
    x: 100,
    y: 100,
    vx: 0,
    vy: 0,
    vxTarget: 0,
    vyTarget: 0,
    size: 2,
    opacity: 0.1,
    opacityTarget: 0.15,
    opacitySpeed: 0.001,
    ...overrides,
  };
}

describe('makeParticle', () => {
  it('draws the radius first and the other fields in order, each from its own number', () => {
    const random = scriptedRandom(0.2, 0.5, 0.25, 1 / 3, 2 / 3, 0, 0.9, 0.5, 0.4, 0.75);
    const p = makeParticle(W, H, random);
    expect(p.size).toBeCloseTo(0.2 * 3.5 + 1.5, 12);
    expect(p.x).toBeCloseTo(0.5 * W, 12);
    expect(p.y).toBeCloseTo(0.25 * H, 12);
    expect(p.vx).toBeCloseTo((1 / 3 - 0.5) * 0.3, 12);
    expect(p.vy).toBeCloseTo((2 / 3 - 0.5) * 0.3, 12);
    expect(p.vxTarget).toBeCloseTo(-0.15, 12);
    expect(p.vyTarget).toBeCloseTo(0.4 * 0.3, 12);
    expect(p.opacity).toBeCloseTo(0.5 * 0.12 + 0.03, 12);
    expect(p.opacityTarget).toBeCloseTo(0.4 * 0.15 + 0.04, 12);
    expect(p.opacitySpeed).toBeCloseTo(0.75 * 0.002 + 0.0005, 12);
    expect(random.left()).toBe(0);
  });

  it('places a full field of dots inside the surface within the creation ranges', () => {
    const field = makeParticles(W, H, seededRandom(7));
    expect(field).toHaveLength(PARTICLE_COUNT);
    for (const p of field) {
      expect(p.x).toBeGreaterThanOrEqual(0);
      expect(p.x).toBeLessThan(W);
      expect(p.y).toBeGreaterThanOrEqual(0);
      expect(p.y).toBeLessThan(H);
      for (const v of [p.vx, p.vy, p.vxTarget, p.vyTarget]) expect(Math.abs(v)).toBeLessThanOrEqual(0.15);
      expect(p.size).toBeGreaterThanOrEqual(1.5);
      expect(p.size).toBeLessThan(5);
      expect(p.opacity).toBeGreaterThanOrEqual(0.03);
      expect(p.opacity).toBeLessThan(0.15);
    }
  });
});

describe('stepParticle', () => {
  it('eases the velocity towards its target before moving', () => {
    const p = still({ vx: 0.1, vy: -0.1, vxTarget: -0.1, vyTarget: 0.1 });
    stepParticle(p, W, H, scriptedRandom(NO_RETARGET));
    expect(p.vx).toBeCloseTo(0.1 - 0.2 * 0.008, 12);
    expect(p.vy).toBeCloseTo(-0.1 + 0.2 * 0.008, 12);
    expect(p.x).toBeCloseTo(100 + p.vx, 12);
    expect(p.y).toBeCloseTo(100 + p.vy, 12);
  });

  it.each([
    ['below the chance', 0.004999, true],
    ['at the chance', 0.005, false],
  ])('retargets the velocity only for a draw %s', (_, draw, retargets) => {
    const p = still({ vxTarget: 0.05, vyTarget: -0.05 });
    const random = scriptedRandom(draw, 0, 0.999, NO_RETARGET);
    stepParticle(p, W, H, random);
    if (retargets) {
      expect(p.vxTarget).toBeCloseTo(-0.175, 12);
      expect(p.vyTarget).toBeCloseTo(0.499 * 0.35, 12);
    } else {
      expect([p.vxTarget, p.vyTarget]).toEqual([0.05, -0.05]);
    }
  });

  it('keeps every target within the wider range over a long seeded run, and retargets now and then', () => {
    const random = seededRandom(2024);
    const field = makeParticles(W, H, random);
    const targets = new Set<number>(field.map((p) => p.vxTarget));
    let widest = 0;
    for (let frame = 0; frame < 2000; frame++) {
      for (const p of field) {
        stepParticle(p, W, H, random);
        targets.add(p.vxTarget);
        widest = Math.max(widest, Math.abs(p.vxTarget), Math.abs(p.vyTarget), Math.abs(p.vx), Math.abs(p.vy));
      }
    }
    expect(widest).toBeLessThanOrEqual(0.175);
    expect(widest).toBeGreaterThan(0.15);
    // 56,000 draws at a half-percent chance: about 280 retargets.
    expect(targets.size - field.length).toBeGreaterThan(150);
    expect(targets.size - field.length).toBeLessThan(450);
  });

  it.each<[string, Partial<Particle>, { x: number; y: number }]>([
    ['past the left edge', { x: -9.95, vx: -0.1 }, { x: W + 10, y: 100 }],
    ['past the right edge', { x: W + 9.95, vx: 0.1 }, { x: -10, y: 100 }],
    ['past the top edge', { y: -9.95, vy: -0.1 }, { x: 100, y: H + 10 }],
    ['past the bottom edge', { y: H + 9.95, vy: 0.1 }, { x: 100, y: -10 }],
    ['past a corner', { x: -9.95, y: H + 9.95, vx: -0.1, vy: 0.1 }, { x: W + 10, y: -10 }],
    ['onto the margin exactly', { x: -9.9, vx: -0.1 }, { x: -10, y: 100 }],
  ])('wraps a dot %s once within the frame', (_, start, expected) => {
    const p = still({ ...start, vxTarget: start.vx ?? 0, vyTarget: start.vy ?? 0 });
    stepParticle(p, W, H, scriptedRandom(NO_RETARGET, 0.5));
    expect(p.x).toBeCloseTo(expected.x, 9);
    expect(p.y).toBeCloseTo(expected.y, 9);
  });

  it('does not move a wrapped dot again before the next frame', () => {
    const p = still({ x: -9.95, vx: -0.1, vxTarget: -0.1 });
    stepParticle(p, W, H, scriptedRandom(NO_RETARGET));
    expect(p.x).toBe(W + 10);
    stepParticle(p, W, H, scriptedRandom(NO_RETARGET));
    expect(p.x).toBeCloseTo(W + 10 - 0.1, 9);
  });

  it('eases the opacity and picks a new target once it has settled', () => {
    const easing = still({ opacity: 0.1, opacityTarget: 0.15, opacitySpeed: 0.002 });
    stepParticle(easing, W, H, scriptedRandom(NO_RETARGET));
    expect(easing.opacity).toBeCloseTo(0.1 + 0.05 * 0.002 * 30, 12);
    expect(easing.opacityTarget).toBe(0.15);

    const settling = still({ opacity: 0.1, opacityTarget: 0.1021, opacitySpeed: 0.002 });
    const random = scriptedRandom(NO_RETARGET, 0.5);
    stepParticle(settling, W, H, random);
    expect(settling.opacityTarget).toBeCloseTo(0.5 * 0.15 + 0.03, 12);
    expect(random.left()).toBe(0);
  });
});

describe('dot colour', () => {
  it.each([
    [true, 'rgb(255, 255, 255)'],
    [false, 'rgb(58, 80, 122)'],
  ])('dark %s draws in %s', (dark, style) => {
    expect(dotStyle(dotColor(dark))).toBe(style);
  });
});
