import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useSession, useStores } from '../../stores/hooks';
import { dialogOpen, isTypingTarget, screenAt, shortcutFor, type ShortcutAction } from './keymap';
import { ShortcutRegistry } from './registry';
import { ShortcutSheet } from './ShortcutSheet';
import { ShortcutContext } from './useShortcut';

/**
 * The one listener of the window's keyboard shortcuts: it maps each key press
 * to an action (keymap.ts) and runs it here (back, settings, undo, the list
 * of shortcuts) or through the screen that registered it (useShortcut).
 */
export function ShortcutHost({ children }: { children: ReactNode }) {
  const registry = useMemo(() => new ShortcutRegistry(), []);
  const { user } = useSession();
  const { undo } = useStores();
  const navigate = useNavigate();
  const [sheetOpen, setSheetOpen] = useState(false);

  // The listener stays for the whole run; it reads whether someone is signed in through this.
  const signedIn = useRef(user !== null);
  useEffect(() => {
    signedIn.current = user !== null;
  });

  useEffect(() => {
    const perform = (action: ShortcutAction): boolean => {
      switch (action.kind) {
        case 'back':
          void navigate('/');
          return true;
        case 'leave-field':
          leaveField();
          return true;
        case 'settings':
          void navigate('/settings');
          return true;
        case 'help':
          setSheetOpen(true);
          return true;
        case 'undo':
          undo.undo();
          return true;
        default:
          return registry.run(action);
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      // A dialog that closed on this Escape has already answered it.
      if (event.defaultPrevented) return;
      const offer = undo.getSnapshot().offer;
      const action = shortcutFor(event, {
        // The address as it is now: a key pressed just after a navigation may come before the next render.
        screen: screenAt(window.location.pathname, signedIn.current),
        typing: isTypingTarget(event.target),
        dialogOpen: dialogOpen(document),
        undoOffered: offer !== null && !offer.refused,
      });
      if (action && perform(action)) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [navigate, registry, undo]);

  return (
    <ShortcutContext.Provider value={registry}>
      {children}
      {sheetOpen && <ShortcutSheet onClose={() => setSheetOpen(false)} />}
    </ShortcutContext.Provider>
  );
}

/** Takes the focus out of the field it is in, to the screen's heading; what was typed stays. */
function leaveField(): void {
  const heading = document.querySelector<HTMLElement>('h1');
  if (heading) heading.focus({ preventScroll: true });
  else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
}
