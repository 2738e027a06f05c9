import { PROJECT_STATUSES, type ProjectStatus } from '../../data/records';
import type { Translator } from '../../i18n';
import { STATUS_COLORS } from '../../theme';

export { PROJECT_STATUSES, type ProjectStatus };

/**
 * The fixed #RRGGBB colour of a status, the same in both themes. A status this
 * version does not know (written by another client, or damaged) draws as an idea
 * rather than breaking the screen.
 */
export function statusColor(status: ProjectStatus): string {
  return statusColors(status).color;
}

/** The colour of a status's text, the theme's own, which reads on the status tints. */
export function statusTextColor(status: ProjectStatus): string {
  return statusColors(status).text;
}

function statusColors(status: ProjectStatus): { color: string; text: string } {
  const known: Partial<Record<string, { color: string; text: string }>> = STATUS_COLORS;
  return known[status] ?? STATUS_COLORS.idea;
}

/** The status colour with two hex digits of alpha appended: "18" for chips, "15" for a selected status button. */
export function statusTint(status: ProjectStatus, alpha: string): string {
  return statusColor(status) + alpha;
}

export function statusName(t: Translator, status: ProjectStatus): string {
  return t(`status.${status}`);
}

export function statusExplanation(t: Translator, status: ProjectStatus): string {
  return t(`status_tip.${status}`);
}
