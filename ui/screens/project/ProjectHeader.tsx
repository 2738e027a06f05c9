import { isPicture, type Project } from '../../data/records';
import { useTranslator } from '../../stores/hooks';
import { statusName, statusTextColor, statusTint } from '../shared/status';
import { ideaCounts } from '../shared/counts';
import { ScreenHeading } from '../shared/ScreenHeading';

interface Props {
  project: Project;
  onBack: () => void;
  onEdit: () => void;
}

function ProjectIcon({ icon }: { icon: string }) {
  if (isPicture(icon)) {
    return <img src={icon} alt="" style={{ width: 28, height: 28, borderRadius: 6, objectFit: 'cover' }} />;
  }
  return <span style={{ fontSize: 24 }}>{icon}</span>;
}

export function ProjectHeader({ project, onBack, onEdit }: Props) {
  const t = useTranslator();
  const { done, total } = ideaCounts(project);
  return (
    <header className="header">
      <div className="header-left">
        <button className="btn-ghost" onClick={onBack}>
          {'← '}
          {t('app.back')}
        </button>
        <div className="project-header-inner">
          <ProjectIcon icon={project.emoji} />
          <div className="project-title-block">
            <div className="project-title-row">
              <ScreenHeading style={{ fontSize: 16, fontWeight: 700, color: 'var(--text-pri)' }}>
                {project.name}
              </ScreenHeading>
              <span
                className="badge"
                style={{ color: statusTextColor(project.status), background: statusTint(project.status, '18') }}
              >
                {statusName(t, project.status)}
              </span>
            </div>
            {total > 0 && (
              <span style={{ fontSize: 11, color: 'var(--text-muted)' }}>
                {t('app.completed_of', { done: String(done), total: String(total) })}
              </span>
            )}
          </div>
        </div>
      </div>
      <div className="header-right">
        <button className="btn-ghost" onClick={onEdit}>
          {t('app.edit')}
        </button>
      </div>
    </header>
  );
}
