import { useTranslator } from '../../stores/hooks';

/** Shown on guarded routes until the session is known. */
export function LoadingScreen() {
  const t = useTranslator();
  return <div className="loading-screen">{t('app.loading')}</div>;
}
