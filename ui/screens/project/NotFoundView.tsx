import { useTranslator } from '../../stores/hooks';

export function NotFoundView({ onBack }: { onBack: () => void }) {
  const t = useTranslator();
  return (
    <div className="page" style={{ alignItems: 'center', justifyContent: 'center', gap: 16 }}>
      <span style={{ fontSize: 40 }}>🔍</span>
      <p style={{ color: 'var(--text-muted)', fontSize: 15 }}>{t('project.not_found')}</p>
      <button className="btn-ghost" onClick={onBack}>
        {'← '}
        {t('app.back')}
      </button>
    </div>
  );
}
