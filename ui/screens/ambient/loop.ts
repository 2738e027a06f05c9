import { dotStyle, makeParticles, stepParticle, type Particle, type RandomSource, type Rgb } from './particles';

/** The window services the field uses. */
export interface AmbientHost {
  readonly innerWidth: number;
  readonly innerHeight: number;
  requestAnimationFrame(callback: FrameRequestCallback): number;
  cancelAnimationFrame(handle: number): void;
  addEventListener(type: 'resize', listener: () => void): void;
  removeEventListener(type: 'resize', listener: () => void): void;
}

/** The drawing surface's size, in device-independent pixels. */
export interface AmbientSurface {
  width: number;
  height: number;
}

export type AmbientContext = Pick<
  CanvasRenderingContext2D,
  'clearRect' | 'beginPath' | 'arc' | 'fill' | 'fillStyle' | 'globalAlpha'
>;

const FULL_TURN = Math.PI * 2;

/**
 * One clear, then every dot advanced and filled in list order, in the dot
 * colour at its unrounded opacity. The opacity goes in as global alpha over
 * an opaque colour: the same pixels as an rgba() fill, without parsing a new
 * colour text for every dot of every frame.
 */
export function drawFrame(
  context: AmbientContext,
  particles: readonly Particle[],
  width: number,
  height: number,
  color: Rgb,
  random: RandomSource,
): void {
  context.clearRect(0, 0, width, height);
  // Set every frame: resizing the surface resets the context's state.
  context.fillStyle = dotStyle(color);
  for (const particle of particles) {
    stepParticle(particle, width, height, random);
    context.globalAlpha = particle.opacity;
    context.beginPath();
    context.arc(particle.x, particle.y, particle.size, 0, FULL_TURN);
    context.fill();
  }
}

/** Whether the field drifts, or stands still for a system that asks for less motion. */
export type AmbientMotion = 'drift' | 'still';

/**
 * Sizes the surface to the window, places the dots and draws the first frame
 * at once. Drifting, it keeps drawing one frame per animation frame; still, it
 * draws no more until a resize, which places every dot anew in either case.
 * The returned function stops the loop and removes the listener.
 */
export function startAmbientLoop(
  surface: AmbientSurface,
  context: AmbientContext,
  host: AmbientHost,
  color: Rgb,
  random: RandomSource,
  motion: AmbientMotion = 'drift',
): () => void {
  let particles: Particle[] = [];
  let pending = 0;

  const draw = () => drawFrame(context, particles, surface.width, surface.height, color, random);

  const frame = () => {
    draw();
    pending = host.requestAnimationFrame(frame);
  };

  const place = () => {
    surface.width = host.innerWidth;
    surface.height = host.innerHeight;
    particles = makeParticles(surface.width, surface.height, random);
    // A resize clears the surface; a still field has no next frame to redraw it.
    if (motion === 'still') draw();
  };

  place();
  host.addEventListener('resize', place);
  if (motion === 'drift') frame();

  return () => {
    if (motion === 'drift') host.cancelAnimationFrame(pending);
    host.removeEventListener('resize', place);
  };
}
