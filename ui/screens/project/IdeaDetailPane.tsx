import { useRef, type ChangeEvent, type Ref } from 'react';
import { IDEA_TEXT_MAX } from '../../data/records';
import { useTranslator } from '../../stores/hooks';
import { PictureImage } from '../shared/PictureImage';
import type { IdeaEdit } from './ideaEdit';

interface Props {
  id: string;
  /** The title field, for the screen to focus. */
  titleRef: Ref<HTMLInputElement>;
  edit: IdeaEdit;
  width: number;
  onTitle: (title: string) => void;
  onDescription: (description: string) => void;
  onAddPictures: (files: File[]) => void;
  onRemovePicture: (index: number) => void;
  onViewPicture: (picture: string) => void;
  /** A picture that could not be added, in the current language; null when there is none. */
  pictureNotice: string | null;
  /** Why a save or a picture was refused for the cloud's size limit, in the current language; null when neither was. */
  sizeNotice: string | null;
  onClose: () => void;
  onDelete: () => void;
  onSave: () => void;
}

/** The selected idea's title, description and pictures; open exactly while an idea is selected. */
export function IdeaDetailPane(props: Props) {
  const { width, id, ...content } = props;
  const open = props.edit.selected !== null;
  return (
    <div id={id} className={`detail-pane${open ? ' open' : ''}`} style={open ? { width } : undefined}>
      {open && <DetailContent {...content} />}
    </div>
  );
}

function DetailContent({
  edit,
  titleRef,
  onTitle,
  onDescription,
  onClose,
  onDelete,
  onSave,
  sizeNotice,
  ...pictures
}: Omit<Props, 'width' | 'id'>) {
  const t = useTranslator();
  return (
    <>
      <div className="detail-header">
        <span className="detail-header-title">{t('app.detail')}</span>
        <button className="btn-icon" title={t('app.close')} aria-label={t('app.close')} onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="detail-body">
        <div>
          <div className="detail-field-label">{t('idea_detail.title_label')}</div>
          <input
            ref={titleRef}
            className="detail-input"
            maxLength={IDEA_TEXT_MAX}
            value={edit.title}
            placeholder={t('idea_detail.title_placeholder')}
            onChange={(event) => onTitle(event.target.value)}
          />
        </div>
        <div>
          <div className="detail-field-label">{t('idea_detail.desc_label')}</div>
          <textarea
            className="detail-input detail-textarea"
            rows={5}
            value={edit.description}
            placeholder={t('idea_detail.desc_placeholder')}
            onChange={(event) => onDescription(event.target.value)}
          />
        </div>
        <PictureField pictures={edit.pictures} {...pictures} />
      </div>
      {/* Outside the scrolling body, so it is seen beside "Save" however long the text. */}
      {sizeNotice && (
        <p className="auth-error" role="alert" style={{ flexShrink: 0, padding: '10px 20px 8px' }}>
          {sizeNotice}
        </p>
      )}
      <div className="detail-footer">
        <button className="btn-danger" onClick={onDelete}>
          {t('app.delete')}
        </button>
        <button className="btn-accent" onClick={onSave}>
          {t('app.save')}
        </button>
      </div>
    </>
  );
}

type PictureProps = Pick<Props, 'onAddPictures' | 'onRemovePicture' | 'onViewPicture' | 'pictureNotice'> & {
  pictures: readonly string[];
};

function PictureField({ pictures, onAddPictures, onRemovePicture, onViewPicture, pictureNotice }: PictureProps) {
  const t = useTranslator();
  const chooser = useRef<HTMLInputElement>(null);
  const choose = () => chooser.current?.click();

  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    onAddPictures(files);
    // Cleared at once, so choosing the same file again fires a change.
    event.target.value = '';
  };

  return (
    <div>
      <div
        className="detail-field-label"
        style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}
      >
        <span>{t('app.photos')}</span>
        <button className="photo-add-btn" type="button" onClick={choose}>
          {t('app.add_photo')}
        </button>
      </div>
      <input ref={chooser} type="file" accept="image/*" multiple style={{ display: 'none' }} onChange={chosen} />
      {pictures.length > 0 ? (
        <div className="photo-grid">
          {pictures.map((picture, index) => (
            // Pictures may repeat, so their place is their identity.
            <div className="photo-thumb" key={index}>
              <button
                className="photo-view"
                type="button"
                aria-label={`${t('app.photos')} ${index + 1}`}
                onClick={() => onViewPicture(picture)}
              >
                <PictureImage picture={picture} alt="" />
              </button>
              <button
                className="photo-remove"
                type="button"
                aria-label={t('app.remove_picture', { n: index + 1 })}
                onClick={() => onRemovePicture(index)}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      ) : (
        <div className="photo-empty" onClick={choose}>
          <span>📷</span>
          <span>{t('app.tap_to_add_photos')}</span>
        </div>
      )}
      {pictureNotice && (
        <p className="auth-error" role="alert">
          {pictureNotice}
        </p>
      )}
    </div>
  );
}
