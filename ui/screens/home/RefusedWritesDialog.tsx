import { useEffect, useId, useRef } from 'react';
import { CATEGORY_IDS, type Project } from '../../data/records';
import type { Translator } from '../../i18n';
import { useProjects, useRefusedWrites } from '../../stores/hooks';
import { DialogOverlay } from '../shared/DialogOverlay';
import { useRefusalActions } from '../shared/RefusedNotice';

/** What a refused target (a project id, or `projectId/ideaId`) is about, by the names the list still has. */
export function refusedTargetLabel(t: Translator, target: string, projects: readonly Project[]): string {
  const slash = target.indexOf('/');
  const projectId = slash < 0 ? target : target.slice(0, slash);
  const project = projects.find((candidate) => candidate.id === projectId);
  if (slash < 0) return project ? t('refused.project', { name: project.name }) : t('refused.deleted_project');
  if (!project) return t('refused.deleted_idea');
  const ideaId = target.slice(slash + 1);
  const idea = CATEGORY_IDS.flatMap((category) => project.ideas[category]).find((candidate) => candidate.id === ideaId);
  return idea
    ? t('refused.idea', { title: idea.text || t('undo.untitled'), project: project.name })
    : t('refused.deleted_idea_in', { project: project.name });
}

/**
 * The changes the cloud refused, each with what it is about and the cloud's
 * reason, to send again or give up. A settled change leaves the list and the
 * focus goes to the next one's first button, or to Close once none is left.
 */
export function RefusedWritesDialog({ t, onClose }: { t: Translator; onClose: () => void }) {
  const { refused } = useRefusedWrites();
  const { projects } = useProjects();
  const settle = useRefusalActions();
  const hintId = useId();
  const idPrefix = useId();
  const list = useRef<HTMLUListElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  /** The place in the list of a change just settled, whose button held the focus. */
  const settled = useRef<number | null>(null);

  useEffect(() => {
    const at = settled.current;
    if (at === null) return;
    settled.current = null;
    if (document.activeElement !== null && document.activeElement !== document.body) return;
    const items = list.current?.children ?? [];
    const next = items[Math.min(at, items.length - 1)]?.querySelector('button') ?? close.current;
    next?.focus();
  });

  const targets = [...refused];
  const act = (action: (target: string) => void, target: string, index: number) => () => {
    settled.current = index;
    action(target);
  };

  return (
    <DialogOverlay title={t('refused.title')} onClose={onClose} wide>
      <p className="settings-hint">{t('refused.intro')}</p>
      <span hidden id={hintId}>
        {t('refused.discard_hint')}
      </span>
      {targets.length === 0 ? (
        <p className="refused-none" role="status">
          {t('refused.none')}
        </p>
      ) : (
        <ul className="refused-list" ref={list}>
          {targets.map(([target, reason], index) => {
            const labelId = `${idPrefix}-${index}`;
            return (
              <li key={target} className="refused-item">
                <div className="refused-text">
                  <p className="refused-what" id={labelId}>
                    {refusedTargetLabel(t, target, projects)}
                  </p>
                  <p className="refused-reason">{t('refused.reason', { reason })}</p>
                </div>
                <div className="refused-actions">
                  <button
                    type="button"
                    className="btn-ghost"
                    aria-describedby={labelId}
                    onClick={act(settle.retry, target, index)}
                  >
                    {t('app.retry')}
                  </button>
                  <button
                    type="button"
                    className="btn-ghost"
                    aria-describedby={`${labelId} ${hintId}`}
                    title={t('refused.discard_hint')}
                    onClick={act(settle.discard, target, index)}
                  >
                    {t('refused.discard')}
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <div className="modal-actions">
        <button ref={close} type="button" className="btn-accent" onClick={onClose}>
          {t('app.close')}
        </button>
      </div>
    </DialogOverlay>
  );
}
