import type { KeyboardEvent, MouseEvent } from 'react';
import { MAX_DETAIL_WIDTH, MIN_DETAIL_WIDTH } from './paneWidth';

interface Props {
  /** The detail pane's width, which the handle sets. */
  width: number;
  /** The detail pane's id and name: the handle is named after the pane it sizes. */
  paneId: string;
  label: string;
  onDragStart: (event: MouseEvent) => void;
  onKey: (event: KeyboardEvent) => void;
}

/** The handle between the idea list and the detail pane: dragged, or moved with the arrows, Home and End. */
export function PaneDivider({ width, paneId, label, onDragStart, onKey }: Props) {
  return (
    <div
      className="pane-divider"
      role="separator"
      aria-orientation="vertical"
      aria-controls={paneId}
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={MIN_DETAIL_WIDTH}
      aria-valuemax={MAX_DETAIL_WIDTH}
      tabIndex={0}
      onMouseDown={onDragStart}
      onKeyDown={onKey}
    />
  );
}
