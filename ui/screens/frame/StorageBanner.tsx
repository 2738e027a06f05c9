import { useState, type CSSProperties } from 'react';
import { useClosing, useProjects, useTranslator } from '../../stores/hooks';

// It sits with the other notices at the bottom of the window (`.bottom-notices`), above dialogs too: a save can fail while one is open.
const BANNER_STYLE: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 14,
  maxWidth: 560,
  padding: '10px 12px 10px 16px',
  background: 'var(--bg-sheet)',
  border: '1px solid #f55',
  borderRadius: 'var(--radius)',
  boxShadow: 'var(--shadow)',
  color: 'var(--text-pri)',
  fontSize: 13,
  fontWeight: 500,
  lineHeight: 1.45,
};

/**
 * Tells the user that the project list could not be written to this device
 * while the save is tried again, and lets them try at once.
 * A dismissed notice stays away while the same failure repeats and comes back
 * once a save has succeeded and another one fails.
 */
export function StorageBanner() {
  const { storageError, store } = useProjects();
  const { unsaved } = useClosing();
  const t = useTranslator();
  const [dismissed, setDismissed] = useState<string | null>(null);

  // A success forgets the dismissal, so the next failure shows again; set while
  // drawing, as React allows for state that follows a prop.
  if (storageError === null && dismissed !== null) setDismissed(null);

  // A close that found the list unstored says so until the list is stored, dismissed or not.
  const closeRefused = unsaved && storageError !== null;
  if (storageError === null || (storageError === dismissed && !closeRefused)) return null;
  return (
    <div role="alert" style={BANNER_STYLE}>
      <span>{t(closeRefused ? 'app.close_unsaved' : 'app.storage_failed')}</span>
      <button type="button" className="btn-ghost" style={{ flexShrink: 0 }} onClick={() => store.retrySave()}>
        {t('app.retry')}
      </button>
      <button type="button" className="btn-ghost" style={{ flexShrink: 0 }} onClick={() => setDismissed(storageError)}>
        {t('app.dismiss')}
      </button>
    </div>
  );
}
