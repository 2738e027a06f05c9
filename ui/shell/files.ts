// Saving and opening files through the desktop shell's system dialogs. The
// interface never names a path: the person picks the file, and only its base
// name comes back, for display.
import { invoke } from './bridge';

export type FileKind = 'json' | 'markdown';

/** A file written beside a Markdown file, in its `<stem>-pictures` folder. */
export interface Attachment {
  name: string;
  base64: string;
}

export interface SaveRequest {
  title: string;
  suggestedName: string;
  kind: FileKind;
  text: string;
  attachments?: Attachment[];
  /** The name of the dialog's filter that shows every file, in the interface's language (`files.all_files`). */
  allFilesLabel?: string;
}

export interface OpenRequest {
  title: string;
  kind: 'json';
  allFilesLabel?: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

// The glue rejects with the shell's text; callers get an Error carrying it.
function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

function unexpected(command: string): Error {
  return new Error(`Unexpected answer from ${command}`);
}

/** Resolves with the chosen file's base name, or null when the person cancelled; rejects with the shell's error text. */
export async function saveFile(request: SaveRequest): Promise<{ name: string } | null> {
  const args: Record<string, unknown> = {
    title: request.title,
    suggestedName: request.suggestedName,
    kind: request.kind,
    text: request.text,
    attachments: request.attachments ?? [],
  };
  if (request.allFilesLabel !== undefined) args.allFilesLabel = request.allFilesLabel;
  const answer = await invoke<unknown>('save_file', args).catch((reason: unknown) => {
    throw asError(reason);
  });
  if (answer === null) return null;
  if (!isRecord(answer) || typeof answer.name !== 'string') throw unexpected('save_file');
  return { name: answer.name };
}

/** Resolves with the chosen file's base name and text, or null when the person cancelled; rejects with the shell's error text. */
export async function openFile(request: OpenRequest): Promise<{ name: string; text: string } | null> {
  const args: Record<string, unknown> = { title: request.title, kind: request.kind };
  if (request.allFilesLabel !== undefined) args.allFilesLabel = request.allFilesLabel;
  const answer = await invoke<unknown>('open_file', args).catch((reason: unknown) => {
    throw asError(reason);
  });
  if (answer === null) return null;
  if (!isRecord(answer) || typeof answer.name !== 'string' || typeof answer.text !== 'string')
    throw unexpected('open_file');
  return { name: answer.name, text: answer.text };
}
