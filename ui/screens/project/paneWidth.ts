/** The detail pane's width each time the screen is shown. */
export const INITIAL_DETAIL_WIDTH = 420;
export const MIN_DETAIL_WIDTH = 200;
export const MAX_DETAIL_WIDTH = 750;

/** Below this inner width the idea pane shows only the button that brings the list back. */
export const COLLAPSE_BELOW = 200;

/** What the idea pane counts as until it has been measured: wide. */
export const UNMEASURED_WIDTH = 9999;

export interface DragStart {
  readonly x: number;
  readonly width: number;
}

/**
 * The detail width while the handle is dragged: the handle sits on the pane's
 * left edge, so moving the pointer left widens the pane.
 */
export function draggedDetailWidth(start: DragStart, x: number): number {
  return limitedDetailWidth(start.width + (start.x - x));
}

function limitedDetailWidth(width: number): number {
  return Math.min(MAX_DETAIL_WIDTH, Math.max(MIN_DETAIL_WIDTH, width));
}

export function isCollapsed(ideaPaneWidth: number): boolean {
  return ideaPaneWidth < COLLAPSE_BELOW;
}

/** How far one arrow key moves the handle, in pixels. */
const KEY_STEP = 20;

/**
 * The detail width after a key on the handle, or null for a key that does
 * not move it. The arrows move the handle as a drag would (left widens the
 * pane); Home and End take the narrowest and the widest pane.
 */
export function keyedDetailWidth(width: number, key: string): number | null {
  switch (key) {
    case 'ArrowLeft':
      return limitedDetailWidth(width + KEY_STEP);
    case 'ArrowRight':
      return limitedDetailWidth(width - KEY_STEP);
    case 'Home':
      return MIN_DETAIL_WIDTH;
    case 'End':
      return MAX_DETAIL_WIDTH;
    default:
      return null;
  }
}
