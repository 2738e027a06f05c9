/** A uniform random number in [0, 1); Math.random in the running program. */
export type RandomSource = () => number;

export interface Particle {
  x: number;
  y: number;
  /** Velocity in pixels per frame, easing towards the target. */
  vx: number;
  vy: number;
  vxTarget: number;
  vyTarget: number;
  /** Radius in pixels. */
  size: number;
  opacity: number;
  opacityTarget: number;
  opacitySpeed: number;
}

export const PARTICLE_COUNT = 28;
/** How far beyond an edge a dot travels before it reappears at the opposite one. */
export const WRAP_MARGIN = 10;

const VELOCITY_EASING = 0.008;
const RETARGET_CHANCE = 0.005;
const OPACITY_SETTLED = 0.002;

export type Rgb = readonly [number, number, number];

const DARK_DOT: Rgb = [255, 255, 255];
const LIGHT_DOT: Rgb = [58, 80, 122];

/** The dot colour depends only on whether the theme is dark. */
export function dotColor(dark: boolean): Rgb {
  return dark ? DARK_DOT : LIGHT_DOT;
}

export function makeParticle(width: number, height: number, random: RandomSource): Particle {
  // The radius takes the first number; the rest follow in field order.
  const size = random() * 3.5 + 1.5;
  return {
    x: random() * width,
    y: random() * height,
    vx: (random() - 0.5) * 0.3,
    vy: (random() - 0.5) * 0.3,
    vxTarget: (random() - 0.5) * 0.3,
    vyTarget: (random() - 0.5) * 0.3,
    size,
    opacity: random() * 0.12 + 0.03,
    opacityTarget: random() * 0.15 + 0.04,
    opacitySpeed: random() * 0.002 + 0.0005,
  };
}

export function makeParticles(width: number, height: number, random: RandomSource): Particle[] {
  return Array.from({ length: PARTICLE_COUNT }, () => makeParticle(width, height, random));
}

/**
 * Advances one dot by one frame on a surface of the given size. The record is
 * changed in place so a running field allocates nothing per frame; apart from
 * that, the outcome depends only on the arguments.
 */
export function stepParticle(p: Particle, width: number, height: number, random: RandomSource): void {
  p.vx += (p.vxTarget - p.vx) * VELOCITY_EASING;
  p.vy += (p.vyTarget - p.vy) * VELOCITY_EASING;
  if (random() < RETARGET_CHANCE) {
    p.vxTarget = (random() - 0.5) * 0.35;
    p.vyTarget = (random() - 0.5) * 0.35;
  }
  p.x += p.vx;
  p.y += p.vy;
  // Each test sees the result of the one before, so a dot moves at most once per axis.
  if (p.x < -WRAP_MARGIN) p.x = width + WRAP_MARGIN;
  if (p.x > width + WRAP_MARGIN) p.x = -WRAP_MARGIN;
  if (p.y < -WRAP_MARGIN) p.y = height + WRAP_MARGIN;
  if (p.y > height + WRAP_MARGIN) p.y = -WRAP_MARGIN;
  p.opacity += (p.opacityTarget - p.opacity) * p.opacitySpeed * 30;
  if (Math.abs(p.opacity - p.opacityTarget) < OPACITY_SETTLED) {
    p.opacityTarget = random() * 0.15 + 0.03;
  }
}

/** The opaque dot colour; each dot's opacity is applied as the context's global alpha. */
export function dotStyle([red, green, blue]: Rgb): string {
  return `rgb(${red}, ${green}, ${blue})`;
}
