import { useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { draggedDetailWidth, INITIAL_DETAIL_WIDTH, keyedDetailWidth, type DragStart } from './paneWidth';

/**
 * The detail pane's width, dragged or moved by keys on its handle. The width
 * lives as long as the screen: it survives closing and reopening the pane.
 */
export function usePaneDrag(): {
  width: number;
  startDrag: (event: MouseEvent) => void;
  moveByKey: (event: KeyboardEvent) => void;
} {
  const [width, setWidth] = useState(INITIAL_DETAIL_WIDTH);
  const [drag, setDrag] = useState<DragStart | null>(null);

  useEffect(() => {
    if (!drag) return undefined;
    // The pointer leaves the handle at once, so the whole window is followed.
    const move = (event: globalThis.MouseEvent) => setWidth(draggedDetailWidth(drag, event.clientX));
    const release = () => setDrag(null);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', release);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', release);
    };
  }, [drag]);

  const startDrag = (event: MouseEvent) => {
    // Keeps the press from starting a text selection across the panes.
    event.preventDefault();
    setDrag({ x: event.clientX, width });
  };

  const moveByKey = (event: KeyboardEvent) => {
    const next = keyedDetailWidth(width, event.key);
    if (next === null) return;
    // The arrows would otherwise scroll the pane beside the handle.
    event.preventDefault();
    setWidth(next);
  };

  return { width, startDrag, moveByKey };
}
