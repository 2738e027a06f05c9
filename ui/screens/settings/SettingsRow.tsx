import type { ReactNode } from 'react';

/** One setting: its name and hint on the left, its control on the right. */
export function SettingsRow({
  label,
  hint,
  labelColor,
  children,
}: {
  label: string;
  hint: string;
  labelColor?: string;
  children?: ReactNode;
}) {
  return (
    <div className="settings-row">
      <div>
        <div className="settings-label" style={labelColor ? { color: labelColor } : undefined}>
          {label}
        </div>
        <div className="settings-hint">{hint}</div>
      </div>
      {children}
    </div>
  );
}
