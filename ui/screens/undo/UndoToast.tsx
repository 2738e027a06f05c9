import { useEffect, useRef, useState, type FocusEvent } from 'react';
import { useTranslator, useUndo } from '../../stores/hooks';
import { deletedName } from './deletedName';
import { useCountdown } from './useCountdown';

/** How long a deletion stays on offer, while the pointer or the focus is not on it. */
export const UNDO_OFFER_MS = 8_000;

/**
 * The offer to undo the last deletion, at the bottom of the window. It is a
 * polite live region, so it is announced without taking the focus; its
 * button is in the Tab order, and the time stops while the pointer is over it
 * or the focus is in it.
 */
export function UndoToast() {
  const t = useTranslator();
  const { offer, undo } = useUndo();
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const offerId = offer?.id ?? 0;
  // A new offer asks where the pointer and the focus are now: the last one may have gone from under
  // a resting pointer, and the page does not tell that the pointer left it until the pointer moves.
  useEffect(() => {
    setHovered(box.current?.matches(':hover') ?? false);
    setFocused(box.current?.contains(document.activeElement) ?? false);
  }, [offerId]);
  useCountdown(offerId, UNDO_OFFER_MS, offer === null || hovered || focused, () => {
    if (offer) undo.dismiss(offer.id);
  });

  const onBlur = (event: FocusEvent) => {
    if (!box.current?.contains(event.relatedTarget)) setFocused(false);
  };

  const restore = () => {
    undo.undo();
    // The button is gone either way; the focus goes to the screen's heading rather than to nowhere.
    setFocused(false);
    document.querySelector<HTMLElement>('h1')?.focus({ preventScroll: true });
  };

  const name = offer ? deletedName(offer.deletion) || t('undo.untitled') : '';
  return (
    <div
      ref={box}
      className={offer ? 'undo-toast' : 'undo-toast-empty'}
      role="status"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={onBlur}
    >
      {offer && !offer.refused && (
        <>
          <span className="undo-toast-text">{t('undo.deleted', { name })}</span>
          <button type="button" className="undo-toast-button" onClick={restore}>
            {t('undo.undo')}
          </button>
        </>
      )}
      {offer?.refused && <span className="undo-toast-text">{t('undo.refused', { name })}</span>}
    </div>
  );
}
