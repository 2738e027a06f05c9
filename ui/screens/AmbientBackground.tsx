import { useEffect, useRef, type CSSProperties } from 'react';
import { startAmbientLoop } from './ambient/loop';
import { dotColor } from './ambient/particles';
import { useReducedMotion } from './ambient/reducedMotion';

const LAYER_STYLE: CSSProperties = {
  position: 'fixed',
  inset: 0,
  width: '100%',
  height: '100%',
  pointerEvents: 'none',
  zIndex: 0,
};

/** The slow field of faint dots behind every screen; it stands still when the system asks for less motion. */
export function AmbientBackground({ theme }: { theme: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // Only a switch between dark and not dark restarts the field.
  const dark = theme === 'dark';
  const motion = useReducedMotion() ? 'still' : 'drift';

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext('2d');
    if (!canvas || !context) return undefined;
    return startAmbientLoop(canvas, context, window, dotColor(dark), Math.random, motion);
  }, [dark, motion]);

  return <canvas ref={canvasRef} style={LAYER_STYLE} aria-hidden="true" />;
}
