import { useCallback, useEffect, useRef } from 'react';

const CARD = '.project-card, .idea-card, .idea-tile';

/**
 * The control that should take the keyboard focus when the card holding it
 * goes away: the next card's own control, else the one before it. Null when
 * the focus is in no card, or that card is the only one.
 */
export function cardAfterRemoval(focused: Element | null): HTMLElement | null {
  const card = focused?.closest(CARD);
  if (!card) return null;
  const cards = [...document.querySelectorAll(CARD)];
  const at = cards.indexOf(card);
  const neighbour = cards[at + 1] ?? cards[at - 1];
  return neighbour?.querySelector<HTMLElement>('.card-open') ?? null;
}

type Target = () => HTMLElement | null | undefined;

/**
 * Gives the focus a place when what held it is taken out of the page (a
 * deleted card, a closed pane): after the next render, and only if the focus
 * fell to the page's body meanwhile, it goes to what `target` names.
 */
export function useFocusRescue(): (target: Target) => void {
  const pending = useRef<Target | null>(null);
  useEffect(() => {
    const target = pending.current;
    if (target === null) return;
    pending.current = null;
    const focused = document.activeElement;
    if (focused !== null && focused !== document.body) return;
    const element = target();
    if (element?.isConnected) element.focus();
  });
  return useCallback((target: Target) => {
    pending.current = target;
  }, []);
}
