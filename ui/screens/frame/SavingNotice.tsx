import { useClosing, useTranslator } from '../../stores/hooks';

/** Covers the window while a close waits for the last writes, so nothing new is started. */
export function SavingNotice() {
  const { saving } = useClosing();
  const t = useTranslator();
  if (!saving) return null;
  return (
    <div className="modal-overlay saving-notice" role="alertdialog" aria-live="assertive" aria-label={t('app.saving')}>
      <div className="modal saving-notice-box">{t('app.saving')}</div>
    </div>
  );
}
