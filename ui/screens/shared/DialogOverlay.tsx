import { useRef, type MouseEvent, type ReactNode } from 'react';

export interface DialogOverlayProps {
  /** Called on a click on the overlay outside the dialog. */
  onClose: () => void;
  /** Adds `modal-wide` to the dialog box. */
  wide?: boolean;
  children: ReactNode;
}

/**
 * A dialog over the whole window that closes on a click outside it. A press
 * that starts inside the dialog and is released outside (selecting text in a
 * field, say) still ends in a click on the overlay; it does not close.
 */
export function DialogOverlay({ onClose, wide = false, children }: DialogOverlayProps) {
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
        className={wide ? 'modal modal-wide' : 'modal'}
        role="dialog"
        aria-modal="true"
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
