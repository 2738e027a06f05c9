import { useState, type Ref, type SubmitEvent } from 'react';
import { IDEA_TEXT_MAX } from '../../data/records';
import { useTranslator } from '../../stores/hooks';

interface Props {
  inputRef?: Ref<HTMLInputElement>;
  placeholder: string;
  /** Held by the screen, so the text survives the pane's collapse and a change of tab. */
  text: string;
  onText: (text: string) => void;
  /** Receives the text trimmed, and only when something is left; false when no idea could be made of it. */
  onAdd: (text: string) => boolean;
  /** Shown when `onAdd` refused the text, until the text changes. */
  refusedNotice: string;
}

/** The one-line input under the ideas; Enter or the arrow adds an idea. */
export function QuickInput({ inputRef, placeholder, text, onText, onAdd, refusedNotice }: Props) {
  const t = useTranslator();
  const [refused, setRefused] = useState(false);

  const submit = (event: SubmitEvent) => {
    event.preventDefault();
    const trimmed = text.trim();
    // Only spaces: nothing is added and the input keeps what it holds.
    if (!trimmed) return;
    // A refused text stays, for the user to shorten.
    if (!onAdd(trimmed)) {
      setRefused(true);
      return;
    }
    onText('');
  };

  const typed = (value: string) => {
    setRefused(false);
    onText(value);
  };

  return (
    <form className="capsule-input-wrap" onSubmit={submit}>
      {refused && (
        <p className="auth-error" role="alert" style={{ padding: '0 18px 8px' }}>
          {refusedNotice}
        </p>
      )}
      <div className="capsule-input-inner">
        <input
          ref={inputRef}
          className="capsule-input"
          maxLength={IDEA_TEXT_MAX}
          placeholder={placeholder}
          autoComplete="off"
          value={text}
          onChange={(event) => typed(event.target.value)}
        />
        <button className="capsule-send" type="submit" aria-label={t('project.add_idea')} title={t('project.add_idea')}>
          <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
            <path
              d="M2 8h12M9 3l5 5-5 5"
              stroke="currentColor"
              strokeWidth="2"
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </svg>
        </button>
      </div>
    </form>
  );
}
