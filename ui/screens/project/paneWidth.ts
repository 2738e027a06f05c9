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
  const width = start.width + (start.x - x);
  return Math.min(MAX_DETAIL_WIDTH, Math.max(MIN_DETAIL_WIDTH, width));
}

export function isCollapsed(ideaPaneWidth: number): boolean {
  return ideaPaneWidth < COLLAPSE_BELOW;
}
