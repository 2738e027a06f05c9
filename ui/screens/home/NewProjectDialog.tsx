import type { SubmitEvent } from 'react';
import { PROJECT_NAME_MAX } from '../../data/records';
import type { Translator } from '../../i18n';
import { DialogOverlay } from '../shared/DialogOverlay';
import { IconPicker } from '../shared/IconPicker';
import { StatusRow } from '../shared/StatusRow';
import type { ProjectDraft } from './projectDraft';

interface Props {
  draft: ProjectDraft;
  /** Merged into the values as they are then: a picture may arrive after the name was typed. */
  onChange: (changes: Partial<ProjectDraft>) => void;
  onCreate: () => void;
  onClose: () => void;
  t: Translator;
}

/** Creates a project. The values belong to the caller, so closing keeps them for the next opening. */
export function NewProjectDialog({ draft, onChange, onCreate, onClose, t }: Props) {
  const submit = (event: SubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    onCreate();
  };
  return (
    <DialogOverlay wide title={t('app.new_project')} onClose={onClose}>
      <form className="modal-form" onSubmit={submit}>
        <div>
          <div className="modal-label">{t('project.field_name')}</div>
          <input
            className="auth-input"
            type="text"
            required
            maxLength={PROJECT_NAME_MAX}
            placeholder={t('project.name_placeholder')}
            value={draft.name}
            onChange={(event) => onChange({ name: event.target.value })}
          />
        </div>
        <div>
          <div className="modal-label">{t('project.field_desc')}</div>
          <textarea
            className="auth-input textarea"
            rows={2}
            placeholder={t('project.desc_placeholder')}
            value={draft.description}
            onChange={(event) => onChange({ description: event.target.value })}
          />
        </div>
        <div>
          <div className="modal-label">{t('project.field_icon')}</div>
          <IconPicker value={draft.icon} onChange={(icon) => onChange({ icon })} />
        </div>
        <div>
          <div className="modal-label">{t('project.field_status')}</div>
          <StatusRow value={draft.status} onChange={(status) => onChange({ status })} />
        </div>
        <div className="modal-actions">
          <button type="button" className="btn-ghost" onClick={onClose}>
            {t('app.cancel')}
          </button>
          <button type="submit" className="btn-accent">
            {t('app.create')}
          </button>
        </div>
      </form>
    </DialogOverlay>
  );
}
