import { useRef, useState, type ChangeEvent } from 'react';
import { isPicture } from '../../data/records';
import { PROJECT_EMOJI } from '../../theme';
import { useTranslator } from '../../stores/hooks';
import { importPicture, RECORD_PICTURE_BUDGET } from './pictures';

export interface IconPickerProps {
  /** An emoji, or a picture as a data URL. */
  value: string;
  onChange: (icon: string) => void;
}

/**
 * The project emoji as a grid, a preview of the current icon, and a custom
 * picture from a file; a picture that cannot be made to fit is refused with a
 * message under the picker.
 */
export function IconPicker({ value, onChange }: IconPickerProps) {
  const t = useTranslator();
  const fileInput = useRef<HTMLInputElement>(null);
  const [tooLarge, setTooLarge] = useState(false);
  // Only the latest choice may set the icon: a slow import must not overwrite
  // an emoji or a picture chosen after it.
  const latestChoice = useRef(0);

  const chooseEmoji = (emoji: string) => {
    latestChoice.current += 1;
    setTooLarge(false);
    onChange(emoji);
  };

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.currentTarget.files?.[0];
    // Cleared so that the same file can be chosen again.
    event.currentTarget.value = '';
    if (!file) return;
    const choice = ++latestChoice.current;
    const result = await importPicture(file, RECORD_PICTURE_BUDGET);
    if (choice !== latestChoice.current) return;
    setTooLarge(result.status === 'too-large');
    // Otherwise the icon stays as it was, also for a file that is no readable picture.
    if (result.status === 'added') onChange(result.dataUrl);
  };

  return (
    <>
      <div className="emoji-picker-wrap">
        <div className="emoji-grid">
          {PROJECT_EMOJI.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className={emoji === value ? 'emoji-btn selected' : 'emoji-btn'}
              aria-pressed={emoji === value}
              onClick={() => chooseEmoji(emoji)}
            >
              {emoji}
            </button>
          ))}
        </div>
        <div className="emoji-picker-footer">
          <div className="emoji-preview">
            {isPicture(value) ? <img className="emoji-preview-img" src={value} alt="" /> : value}
          </div>
          <button type="button" className="btn-ghost" onClick={() => fileInput.current?.click()}>
            {'📁 ' + t('project.custom_image')}
          </button>
          <input ref={fileInput} type="file" accept="image/*" style={{ display: 'none' }} onChange={chooseFile} />
        </div>
      </div>
      {tooLarge && (
        <p className="auth-error" role="alert">
          {t('app.image_too_large')}
        </p>
      )}
    </>
  );
}
