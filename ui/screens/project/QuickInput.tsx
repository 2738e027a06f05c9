import type { FormEvent } from 'react';

interface Props {
  placeholder: string;
  /** Held by the screen, so the text survives the pane's collapse and a change of tab. */
  text: string;
  onText: (text: string) => void;
  /** Receives the text trimmed, and only when something is left. */
  onAdd: (text: string) => void;
}

/** The one-line input under the ideas; Enter or the arrow adds an idea. */
export function QuickInput({ placeholder, text, onText, onAdd }: Props) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = text.trim();
    // Only spaces: nothing is added and the input keeps what it holds.
    if (!trimmed) return;
    onAdd(trimmed);
    onText('');
  };

  return (
    <form className="capsule-input-wrap" onSubmit={submit}>
      <div className="capsule-input-inner">
        <input
          className="capsule-input"
          placeholder={placeholder}
          autoComplete="off"
          value={text}
          onChange={(event) => onText(event.target.value)}
        />
        <button className="capsule-send" type="submit">
          <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
            <path d="M2 8h12M9 3l5 5-5 5" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </button>
      </div>
    </form>
  );
}
