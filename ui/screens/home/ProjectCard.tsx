import { memo } from 'react';
import { isPicture, type Project } from '../../data/records';
import type { Translator } from '../../i18n';
import { statusColor, statusName, statusTextColor, statusTint } from '../shared/status';
import { ideaCounts } from '../shared/counts';

interface Props {
  project: Project;
  t: Translator;
  onOpen: (projectId: string) => void;
  onDelete: (projectId: string) => void;
  /** Set when the cloud refused this project's last write: it is kept here only. */
  refused: boolean;
  onRetry: (projectId: string) => void;
}

// Memoized: the list holds hundreds of cards, and a change elsewhere on the screen must not redraw them.
export const ProjectCard = memo(function ProjectCard({ project, t, onOpen, onDelete, refused, onRetry }: Props) {
  const { done, total } = ideaCounts(project);
  return (
    <div className="project-card" onClick={() => onOpen(project.id)}>
      <div className="card-bar" style={{ background: statusColor(project.status) }} />
      <div className="card-body">
        {isPicture(project.emoji) ? (
          <img className="card-emoji-img" src={project.emoji} alt="" />
        ) : (
          <span className="card-emoji">{project.emoji}</span>
        )}
        <div className="card-info">
          <div className="card-name">{project.name}</div>
          <div className="card-meta">
            <span className="status-chip" style={{ color: statusTextColor(project.status), background: statusTint(project.status, '18') }}>
              {statusName(t, project.status)}
            </span>
            {total > 0 && <span className="card-count">{t('app.done_count', { done, total })}</span>}
          </div>
          {refused && (
            <p className="idea-refused" role="status">
              {`\u26a0 ${t('app.not_saved_to_cloud')} `}
              <button
                className="idea-retry"
                onClick={(event) => {
                  event.stopPropagation();
                  onRetry(project.id);
                }}
              >
                {t('app.retry')}
              </button>
            </p>
          )}
        </div>
        <button
          className="btn-delete"
          title={t('app.delete_project')}
          aria-label={t('app.delete_named', { name: project.name })}
          onClick={(event) => {
            event.stopPropagation();
            onDelete(project.id);
          }}
        >
          ×
        </button>
      </div>
    </div>
  );
});
