// Saving and opening files through the shell's native dialogs.
import { invoke } from './bridge';

export type FileKind = 'json' | 'markdown';

/** A file written beside the saved one, in a folder named after it. */
export interface Attachment {
  /** One segment of [A-Za-z0-9._-], not starting with '.', at most 120 characters, unique. */
  name: string;
  base64: string;
}

export interface SaveRequest {
  title: string;
  suggestedName: string;
  kind: FileKind;
  text: string;
  attachments?: Attachment[];
}

/** Asks where to save, then writes; null when the user cancelled. Rejects with the error's text. */
export function saveFile(request: SaveRequest): Promise<{ name: string } | null> {
  return invoke<{ name: string } | null>('save_file', { ...request });
}

export interface OpenRequest {
  title: string;
  kind: 'json';
}

/** Asks for a file and reads it as text; null when the user cancelled. */
export function openFile(request: OpenRequest): Promise<{ name: string; text: string } | null> {
  return invoke<{ name: string; text: string } | null>('open_file', { ...request });
}
