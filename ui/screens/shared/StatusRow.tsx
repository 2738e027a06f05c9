import { useId, useState, type FocusEvent } from 'react';
import { useTranslator } from '../../stores/hooks';
import {
  PROJECT_STATUSES,
  statusColor,
  statusExplanation,
  statusName,
  statusTextColor,
  statusTint,
  type ProjectStatus,
} from './status';
import { StatusTip } from './StatusTip';

export interface StatusRowProps {
  value: ProjectStatus;
  onChange: (status: ProjectStatus) => void;
  /** Puts a space between each status name and its "?"; without it the "?" follows the name directly. */
  spaceBeforeTip?: boolean;
}

interface OptionProps {
  status: ProjectStatus;
  selected: boolean;
  onChoose: () => void;
  spaceBeforeTip: boolean;
}

/** A pointer click focuses a button in some engines; only a keyboard focus shows the explanation. */
function focusedByKeyboard(event: FocusEvent<HTMLElement>): boolean {
  try {
    return event.currentTarget.matches(':focus-visible');
  } catch {
    return true;
  }
}

/**
 * One status as a button; a click anywhere on it, its "?" included, chooses
 * it. The "?" is only a mark for the pointer: the explanation is the button's
 * description, shown while the pointer is over the "?" or the keyboard is on
 * the button.
 */
function StatusOption({ status, selected, onChoose, spaceBeforeTip }: OptionProps) {
  const t = useTranslator();
  const tipId = useId();
  const [pointerOnTip, setPointerOnTip] = useState(false);
  const [keyboardOn, setKeyboardOn] = useState(false);
  return (
    <span className="status-option">
      <button
        type="button"
        className={selected ? 'status-btn selected' : 'status-btn'}
        style={
          selected
            ? { borderColor: statusColor(status), color: statusTextColor(status), background: statusTint(status, '15') }
            : undefined
        }
        aria-pressed={selected}
        aria-describedby={tipId}
        onClick={onChoose}
        onFocus={(event) => setKeyboardOn(focusedByKeyboard(event))}
        onBlur={() => setKeyboardOn(false)}
      >
        {statusName(t, status)}
        {spaceBeforeTip && ' '}
        <span
          className="status-tip-btn"
          aria-hidden="true"
          onMouseEnter={() => setPointerOnTip(true)}
          onMouseLeave={() => setPointerOnTip(false)}
        >
          ?
        </span>
      </button>
      <StatusTip id={tipId} text={statusExplanation(t, status)} shown={pointerOnTip || keyboardOn} />
    </span>
  );
}

/** The three statuses as buttons, the current one pressed. */
export function StatusRow({ value, onChange, spaceBeforeTip = false }: StatusRowProps) {
  return (
    <div className="status-row">
      {PROJECT_STATUSES.map((status) => (
        <StatusOption
          key={status}
          status={status}
          selected={status === value}
          onChoose={() => onChange(status)}
          spaceBeforeTip={spaceBeforeTip}
        />
      ))}
    </div>
  );
}
