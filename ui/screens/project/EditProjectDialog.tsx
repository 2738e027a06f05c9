import { useState } from 'react';
import { PROJECT_NAME_MAX, type Project, type ProjectStatus } from '../../data/records';
import { useTranslator } from '../../stores/hooks';
import { DialogOverlay } from '../shared/DialogOverlay';
import { IconPicker } from '../shared/IconPicker';
import { StatusRow } from '../shared/StatusRow';

export type ProjectChanges = Pick<Project, 'name' | 'emoji' | 'description' | 'status'>;

interface Props {
  /** Fills the fields once, when the dialog opens; later changes to the project do not reach them. */
  project: Project;
  onSave: (changes: ProjectChanges) => void;
  onClose: () => void;
}

/**
 * Edits a project's name, description, icon and status. Values are saved
 * exactly as typed, an empty name included; closing without "Save" drops them.
 */
export function EditProjectDialog({ project, onSave, onClose }: Props) {
  const t = useTranslator();
  const [name, setName] = useState(project.name);
  const [description, setDescription] = useState(project.description ?? '');
  const [icon, setIcon] = useState(project.emoji);
  const [status, setStatus] = useState<ProjectStatus>(project.status);

  return (
    <DialogOverlay wide title={t('app.edit_project')} onClose={onClose}>
      {/* A plain container: Enter in a field submits nothing. */}
      <div className="modal-form">
        <div>
          <div className="modal-label">{t('project.field_name')}</div>
          <input
            className="auth-input"
            maxLength={PROJECT_NAME_MAX}
            value={name}
            placeholder={t('project.name_placeholder')}
            onChange={(event) => setName(event.target.value)}
          />
        </div>
        <div>
          <div className="modal-label">{t('project.field_desc')}</div>
          <textarea
            className="auth-input textarea"
            rows={2}
            value={description}
            placeholder={t('project.desc_placeholder')}
            onChange={(event) => setDescription(event.target.value)}
          />
        </div>
        <div>
          <div className="modal-label">{t('project.field_icon')}</div>
          <IconPicker value={icon} onChange={setIcon} />
        </div>
        <div>
          <div className="modal-label">{t('project.field_status')}</div>
          <StatusRow value={status} onChange={setStatus} spaceBeforeTip />
        </div>
        <div className="modal-actions">
          <button className="btn-ghost" type="button" onClick={onClose}>
            {t('app.cancel')}
          </button>
          <button
            className="btn-accent"
            type="button"
            onClick={() => onSave({ name, emoji: icon, description, status })}
          >
            {t('app.save')}
          </button>
        </div>
      </div>
    </DialogOverlay>
  );
}
