import type { Translator } from '../../i18n';
import { DialogOverlay } from '../shared/DialogOverlay';
import { countLines, refusalText } from './backupTexts';
import type { ImportSummary } from './useBackup';

/** What an import took: counts of projects and ideas, and every record refused with its reason. */
export function ImportSummaryDialog({
  t,
  summary,
  onClose,
}: {
  t: Translator;
  summary: ImportSummary;
  onClose: () => void;
}) {
  const [projects, ideas] = countLines(t, summary.counts);
  const refusedLabel = t('backup.summary_refused', { count: summary.refusals.length });
  return (
    <DialogOverlay title={t('backup.summary_title')} onClose={onClose} wide>
      <div className="backup-summary">
        <p className="settings-hint">{t('backup.summary_file', { name: summary.fileName })}</p>
        <p className="backup-count">{projects}</p>
        <p className="backup-count">{ideas}</p>
        {summary.refusals.length > 0 && (
          <>
            <p className="backup-refused-heading">{refusedLabel}</p>
            {/* Focusable, so that a long list scrolls from the keyboard. */}
            <ul className="backup-refusals" tabIndex={0} aria-label={refusedLabel}>
              {summary.refusals.map((refusal, index) => (
                <li key={index}>{refusalText(t, refusal)}</li>
              ))}
            </ul>
          </>
        )}
      </div>
      <div className="modal-actions">
        <button type="button" className="btn-accent" onClick={onClose}>
          {t('app.close')}
        </button>
      </div>
    </DialogOverlay>
  );
}
