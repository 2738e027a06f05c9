import { useState } from 'react';
import { backupStem, backupText, parseBackup } from '../../data/backup/format';
import { renderMarkdown } from '../../data/backup/markdown';
import type { ImportCounts } from '../../data/backup/merge';
import type { Refusal } from '../../data/backup/refusals';
import { errorMessage } from '../../data/storage';
import type { Project } from '../../data/records';
import type { Translator } from '../../i18n';
import { openFile, saveFile, type FileKind, type SaveRequest } from '../../shell/files';
import { useProjects, useTranslator } from '../../stores/hooks';
import { fileRefusalText, markdownLabels } from './backupTexts';

export type BackupStatus =
  { kind: 'idle' } | { kind: 'busy'; text: string } | { kind: 'done'; text: string } | { kind: 'error'; text: string };

export interface ImportSummary {
  fileName: string;
  counts: ImportCounts;
  refusals: readonly Refusal[];
}

export interface Backup {
  status: BackupStatus;
  summary: ImportSummary | null;
  /** Whether an export or import is under way; the others wait for it. */
  busy: boolean;
  /** Whether the user's list has been read: an export before would be empty, an import would have nothing to merge into. */
  ready: boolean;
  exportJson: () => void;
  exportMarkdown: () => void;
  importJson: () => void;
  closeSummary: () => void;
}

/** The file of an export: the whole list as JSON, or as Markdown with its pictures. */
function saveRequest(kind: FileKind, projects: readonly Project[], t: Translator, now: Date): SaveRequest {
  const stem = backupStem(now);
  const allFilesLabel = t('files.all_files');
  if (kind === 'json')
    return {
      title: t('backup.export_json'),
      suggestedName: `${stem}.json`,
      kind,
      text: backupText(projects, now),
      allFilesLabel,
    };
  const { text, pictures } = renderMarkdown(projects, markdownLabels(t, now.toLocaleDateString()), stem);
  return {
    title: t('backup.export_markdown'),
    suggestedName: `${stem}.md`,
    kind,
    text,
    attachments: pictures,
    allFilesLabel,
  };
}

/** Lets the "Exporting…" line be drawn before the long synchronous work starts. */
function afterPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/** Export to a file, Markdown and import, with their progress and outcome for the screen to show. */
export function useBackup(): Backup {
  const { store, loaded } = useProjects();
  const t = useTranslator();
  const [status, setStatus] = useState<BackupStatus>({ kind: 'idle' });
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const busy = status.kind === 'busy';

  async function save(kind: FileKind): Promise<void> {
    setStatus({ kind: 'busy', text: t('backup.exporting') });
    try {
      await afterPaint();
      const now = new Date();
      const saved = await saveFile(saveRequest(kind, store.projects, t, now));
      setStatus(saved ? { kind: 'done', text: t('backup.saved', { name: saved.name }) } : { kind: 'idle' });
    } catch (error) {
      setStatus({ kind: 'error', text: t('backup.export_failed', { reason: errorMessage(error) }) });
    }
  }

  async function load(): Promise<void> {
    setStatus({ kind: 'busy', text: t('backup.importing') });
    let file: { name: string; text: string } | null;
    try {
      file = await openFile({ title: t('backup.import'), kind: 'json', allFilesLabel: t('files.all_files') });
    } catch (error) {
      setStatus({ kind: 'error', text: t('backup.import_failed', { reason: errorMessage(error) }) });
      return;
    }
    if (!file) {
      setStatus({ kind: 'idle' });
      return;
    }
    await afterPaint();
    const parsed = parseBackup(file.text);
    if (!parsed.ok) {
      setStatus({ kind: 'error', text: fileRefusalText(t, parsed.error) });
      return;
    }
    try {
      const counts = store.importProjects(parsed.projects);
      setStatus({ kind: 'idle' });
      setSummary({ fileName: file.name, counts, refusals: parsed.refusals });
    } catch (error) {
      setStatus({ kind: 'error', text: t('backup.import_failed', { reason: errorMessage(error) }) });
    }
  }

  return {
    status,
    summary,
    busy,
    ready: loaded,
    exportJson: () => void save('json'),
    exportMarkdown: () => void save('markdown'),
    importJson: () => void load(),
    closeSummary: () => setSummary(null),
  };
}
