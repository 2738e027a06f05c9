import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { initialFocusIn, wrappedTabTarget } from './focusables';

/** WebKitGTK names the key of Shift+Tab "Unidentified" (GTK's left tab); its code is still Tab. */
function isTab(event: KeyboardEvent): boolean {
  return event.key === 'Tab' || event.code === 'Tab';
}

/**
 * Keyboard behaviour of a modal layer: focus moves to its first field or
 * control when it opens, Tab and Shift+Tab wrap inside it, Escape closes it,
 * and focus goes back to what was focused before it opened.
 */
export function useModalFocus(container: RefObject<HTMLElement | null>, onClose: () => void): void {
  // The latest handler, so a caller may pass a new function on every render.
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });

  // Before paint, so the first key already lands inside.
  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return undefined;
    const opener = document.activeElement;
    initialFocusIn(element).focus();
    return () => {
      // Not when the opener went with the screen: the next screen places focus itself.
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [container]);

  useEffect(() => {
    // On the document: a click on a bare part of the window leaves focus on the body, and the keys must still work.
    const onKey = (event: KeyboardEvent) => {
      const element = container.current;
      if (!element || event.defaultPrevented) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        close.current();
      } else if (isTab(event)) {
        const target = wrappedTabTarget(element, document.activeElement, event.shiftKey);
        if (target) {
          event.preventDefault();
          target.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [container]);
}
