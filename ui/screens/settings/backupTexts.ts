// The words of the backup screens, from the interface's language.
import type { FileRefusal } from '../../data/backup/format';
import type { MarkdownLabels } from '../../data/backup/markdown';
import type { ImportCounts } from '../../data/backup/merge';
import type { Refusal, RefusalReason } from '../../data/backup/refusals';
import { CATEGORY_IDS, PROJECT_STATUSES } from '../../data/records';
import type { MessageKey, Translator } from '../../i18n';

const FILE_REFUSALS: Record<FileRefusal, MessageKey> = {
  not_json: 'backup.not_json',
  wrong_format: 'backup.wrong_format',
  newer_version: 'backup.newer_version',
};

const REASONS: Record<RefusalReason, MessageKey> = {
  not_record: 'backup.reason_not_record',
  bad_id: 'backup.reason_bad_id',
  duplicate: 'backup.reason_duplicate',
  bad_fields: 'backup.reason_bad_fields',
  too_long: 'backup.reason_too_long',
  too_large: 'backup.reason_too_large',
};

export function fileRefusalText(t: Translator, refusal: FileRefusal): string {
  return t(FILE_REFUSALS[refusal]);
}

/** One line of the summary: what was not taken, and why. */
export function refusalText(t: Translator, refusal: Refusal): string {
  const reason = t(REASONS[refusal.reason], { fields: refusal.fields?.join(', ') });
  return t(refusal.kind === 'project' ? 'backup.refused_project' : 'backup.refused_idea', {
    label: refusal.label,
    reason,
  });
}

export function countLines(t: Translator, counts: ImportCounts): [string, string] {
  return [t('backup.summary_projects', { ...counts.projects }), t('backup.summary_ideas', { ...counts.ideas })];
}

export function markdownLabels(t: Translator, date: string): MarkdownLabels {
  return {
    title: t('backup.markdown_title'),
    exported: t('backup.markdown_exported', { date }),
    status: t('project.field_status'),
    statuses: Object.fromEntries(
      PROJECT_STATUSES.map((status) => [status, t(`status.${status}`)]),
    ) as MarkdownLabels['statuses'],
    categories: Object.fromEntries(
      CATEGORY_IDS.map((category) => [category, t(`categories.${category}`)]),
    ) as MarkdownLabels['categories'],
    picture: t('backup.picture'),
  };
}
