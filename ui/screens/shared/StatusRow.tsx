import { useTranslator } from '../../stores/hooks';
import { PROJECT_STATUSES, statusColor, statusExplanation, statusName, statusTextColor, statusTint, type ProjectStatus } from './status';
import { StatusTip } from './StatusTip';

export interface StatusRowProps {
  value: ProjectStatus;
  onChange: (status: ProjectStatus) => void;
  /** Puts a space between each status name and its "?"; without it the "?" follows the name directly. */
  spaceBeforeTip?: boolean;
}

/** The three statuses as buttons; a click anywhere on one, its "?" included, selects it. */
export function StatusRow({ value, onChange, spaceBeforeTip = false }: StatusRowProps) {
  const t = useTranslator();
  return (
    <div className="status-row">
      {PROJECT_STATUSES.map((status) => {
        const selected = status === value;
        return (
          <button
            key={status}
            type="button"
            className={selected ? 'status-btn selected' : 'status-btn'}
            style={selected ? { borderColor: statusColor(status), color: statusTextColor(status), background: statusTint(status, '15') } : undefined}
            onClick={() => onChange(status)}
          >
            {statusName(t, status)}
            {spaceBeforeTip && ' '}
            <StatusTip text={statusExplanation(t, status)} />
          </button>
        );
      })}
    </div>
  );
}
