import { useTranslator } from '../../stores/hooks';
import { ScreenHeading } from '../shared/ScreenHeading';

export function NotFoundView({ onBack }: { onBack: () => void }) {
  const t = useTranslator();
  return (
    <main className="page" style={{ alignItems: 'center', justifyContent: 'center', gap: 16 }}>
      <span style={{ fontSize: 40 }} aria-hidden="true">
        🔍
      </span>
      <ScreenHeading style={{ color: 'var(--text-muted)', fontSize: 15, fontWeight: 400 }}>
        {t('project.not_found')}
      </ScreenHeading>
      <button className="btn-ghost" onClick={onBack}>
        {'← '}
        {t('app.back')}
      </button>
    </main>
  );
}
