import { useId, useRef, type MouseEvent, type ReactNode } from 'react';
import { useModalFocus } from './useModalFocus';

export interface DialogOverlayProps {
  /** The dialog's heading, which also names it. */
  title: string;
  /** Called on a click on the overlay outside the dialog, and on Escape. */
  onClose: () => void;
  /** Adds `modal-wide` to the dialog box. */
  wide?: boolean;
  children: ReactNode;
}

/**
 * A dialog over the whole window that closes on a click outside it or on
 * Escape, and keeps the keyboard inside while it is open. A press that starts
 * inside the dialog and is released outside (selecting text in a field, say)
 * still ends in a click on the overlay; it does not close.
 */
export function DialogOverlay({ title, onClose, wide = false, children }: DialogOverlayProps) {
  const titleId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  useModalFocus(dialog, onClose);
  const pressedOnOverlay = useRef(false);
  const onOverlayPress = (event: MouseEvent<HTMLDivElement>) => {
    pressedOnOverlay.current = event.target === event.currentTarget;
  };
  const onOverlayClick = (event: MouseEvent<HTMLDivElement>) => {
    const outside = pressedOnOverlay.current && event.target === event.currentTarget;
    pressedOnOverlay.current = false;
    if (outside) onClose();
  };
  return (
    <div className="modal-overlay" onMouseDown={onOverlayPress} onClick={onOverlayClick}>
      <div
        ref={dialog}
        className={wide ? 'modal modal-wide' : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        // A click on a bare part of the dialog keeps focus inside it.
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <h3 className="modal-title" id={titleId}>
          {title}
        </h3>
        {children}
      </div>
    </div>
  );
}
