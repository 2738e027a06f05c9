import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeBridge } from './bridge';
import { openFile, saveFile } from './files';

function withShell(invoke: NativeBridge['invoke']) {
  const bridge: NativeBridge = { invoke, listen: vi.fn(), openUrl: vi.fn() };
  vi.stubGlobal('window', { corvane: bridge });
  return bridge;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('saveFile', () => {
  it('sends the request as save_file arguments and answers the base name', async () => {
    const bridge = withShell(vi.fn().mockResolvedValue({ name: 'notes.md' }));
    const attachments = [{ name: 'a.png', base64: 'iVBO' }];
    await expect(
      saveFile({ title: 'Export', suggestedName: 'corvane.md', kind: 'markdown', text: '# A', attachments }),
    ).resolves.toEqual({ name: 'notes.md' });
    expect(bridge.invoke).toHaveBeenCalledWith('save_file', {
      title: 'Export',
      suggestedName: 'corvane.md',
      kind: 'markdown',
      text: '# A',
      attachments,
    });
  });

  it('sends no attachments as an empty list and passes the all-files label when given', async () => {
    const bridge = withShell(vi.fn().mockResolvedValue(null));
    await expect(
      saveFile({ title: 'T', suggestedName: 'b.json', kind: 'json', text: '{}', allFilesLabel: 'Alle Dateien' }),
    ).resolves.toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith('save_file', {
      title: 'T',
      suggestedName: 'b.json',
      kind: 'json',
      text: '{}',
      attachments: [],
      allFilesLabel: 'Alle Dateien',
    });
  });
});

describe('openFile', () => {
  it('answers name and text, or null on cancel', async () => {
    const invoke = vi.fn().mockResolvedValueOnce({ name: 'b.json', text: '{"a":1}' }).mockResolvedValueOnce(null);
    const bridge = withShell(invoke);
    await expect(openFile({ title: 'Import', kind: 'json' })).resolves.toEqual({ name: 'b.json', text: '{"a":1}' });
    await expect(openFile({ title: 'Import', kind: 'json' })).resolves.toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith('open_file', { title: 'Import', kind: 'json' });
  });
});

describe('answers the shell should not give', () => {
  it.each([
    ['save_file', () => saveFile({ title: 'T', suggestedName: 'a', kind: 'json', text: '' }), { name: 3 }],
    ['open_file', () => openFile({ title: 'T', kind: 'json' }), { name: 'b.json' }],
    ['open_file', () => openFile({ title: 'T', kind: 'json' }), 'b.json'],
  ])('%s refuses %j', async (command, call, answer) => {
    withShell(vi.fn().mockResolvedValue(answer));
    await expect(call()).rejects.toThrow(`Unexpected answer from ${command}`);
  });

  it('rejects with an Error carrying the shell error text', async () => {
    withShell(vi.fn().mockRejectedValue('Cannot write /x/y.json: No space left on device'));
    const failure = saveFile({ title: 'T', suggestedName: 'y.json', kind: 'json', text: '{}' });
    await expect(failure).rejects.toBeInstanceOf(Error);
    await expect(failure).rejects.toThrow('Cannot write /x/y.json: No space left on device');
  });
});
