import { useMemo, type MouseEvent } from 'react';
import { useStores } from '../../stores/hooks';

/** What settles the writes the cloud refused about a target (a project id, or `projectId/ideaId`). */
export interface RefusalActions {
  /** Sends them again. */
  retry: (target: string) => void;
  /** Gives them up; the list takes the cloud's version of the target at once. */
  discard: (target: string) => void;
}

/** The outbox's retry and discard, stable for the run. */
export function useRefusalActions(): RefusalActions {
  const { outbox, sync } = useStores();
  return useMemo(
    () => ({
      retry: (target) => outbox.retry(target),
      discard: (target) => {
        outbox.discard(target);
        // Without writes of its own left, the target's local version no longer holds against the cloud's.
        sync.flush();
      },
    }),
    [outbox, sync],
  );
}

/** The words of the notice, in the current language. */
export interface RefusedLabels {
  notSaved: string;
  retry: string;
  discard: string;
  /** What a discard keeps: the button's description. */
  discardHint: string;
}

const CARD = '.project-card, .idea-card, .idea-tile';

/**
 * The notice on a card whose last write the cloud refused, with its two ways
 * out. Either takes the notice, and its focused button, away: the focus goes
 * to the card's own control.
 */
export function RefusedNotice({
  labels,
  onRetry,
  onDiscard,
}: {
  labels: RefusedLabels;
  onRetry: () => void;
  onDiscard: () => void;
}) {
  const settle = (action: () => void) => (event: MouseEvent<HTMLButtonElement>) => {
    const open = event.currentTarget.closest(CARD)?.querySelector<HTMLElement>('.card-open');
    action();
    open?.focus();
  };
  return (
    <p className="idea-refused" role="status">
      {`\u26a0 ${labels.notSaved} `}
      <button type="button" className="idea-retry" onClick={settle(onRetry)}>
        {labels.retry}
      </button>{' '}
      <button type="button" className="idea-retry" title={labels.discardHint} onClick={settle(onDiscard)}>
        {labels.discard}
      </button>
    </p>
  );
}
