import { memo, useId } from 'react';
import { Link } from 'react-router';
import { isPicture, type Project } from '../../data/records';
import type { Translator } from '../../i18n';
import { RefusedNotice } from '../shared/RefusedNotice';
import { statusColor, statusName, statusTextColor, statusTint } from '../shared/status';
import { ideaCounts } from '../shared/counts';

interface Props {
  project: Project;
  t: Translator;
  /** Where the card leads: the project's screen. */
  path: string;
  onDelete: (projectId: string) => void;
  /** Set when the cloud refused this project's last write: it is kept here only. */
  refused: boolean;
  onRetry: (projectId: string) => void;
  onDiscard: (projectId: string) => void;
}

// Memoized: the list holds hundreds of cards, and a change elsewhere on the screen must not redraw them.
// The name is the link; the style sheet stretches its target over the whole card, and the delete button sits beside it.
export const ProjectCard = memo(function ProjectCard({
  project,
  t,
  path,
  onDelete,
  refused,
  onRetry,
  onDiscard,
}: Props) {
  const { done, total } = ideaCounts(project);
  const metaId = useId();
  return (
    <div className="project-card">
      <div className="card-bar" style={{ background: statusColor(project.status) }} />
      <div className="card-body">
        {isPicture(project.emoji) ? (
          <img className="card-emoji-img" src={project.emoji} alt="" />
        ) : (
          <span className="card-emoji">{project.emoji}</span>
        )}
        <div className="card-info">
          <div className="card-name">
            <Link className="card-open" to={path} aria-describedby={metaId}>
              {project.name}
            </Link>
          </div>
          <div className="card-meta" id={metaId}>
            <span
              className="status-chip"
              style={{ color: statusTextColor(project.status), background: statusTint(project.status, '18') }}
            >
              {statusName(t, project.status)}
            </span>
            {total > 0 && <span className="card-count">{t('app.done_count', { done, total })}</span>}
          </div>
          {refused && (
            <RefusedNotice
              labels={{
                notSaved: t('app.not_saved_to_cloud'),
                retry: t('app.retry'),
                discard: t('refused.discard'),
                discardHint: t('refused.discard_hint'),
              }}
              onRetry={() => onRetry(project.id)}
              onDiscard={() => onDiscard(project.id)}
            />
          )}
        </div>
        <button
          className="btn-delete"
          title={t('app.delete_project')}
          aria-label={t('app.delete_named', { name: project.name })}
          onClick={() => onDelete(project.id)}
        >
          ×
        </button>
      </div>
    </div>
  );
});
