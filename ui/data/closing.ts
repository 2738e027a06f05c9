import { Observable } from './observable';
import type { OpenEdits } from './openEdits';
import type { ProjectStore } from './projectStore';

/** How long a close waits for the local copy and the cloud before the window goes anyway. */
export const CLOSE_WAIT_MS = 3000;

/** The shell services a close needs: its close request, and the command that closes. */
export interface CloseShell {
  invoke(name: string): Promise<unknown>;
  listen(name: string, handler: () => void): Promise<() => void>;
}

export interface ClosingSnapshot {
  /** True from a close request until the window is told to close. */
  readonly saving: boolean;
  /** True once a close found the list not stored on this device: the window stays, and says so. */
  readonly unsaved: boolean;
}

/**
 * Answers the window's close request: the shell asks first and waits, so
 * what is still on its way to the local copy or the cloud gets there. A
 * second request, or no answer within the shell's own limit, closes the
 * window without us.
 */
export class ClosingGuard extends Observable<ClosingSnapshot> {
  private started = false;

  constructor(
    private readonly projects: Pick<ProjectStore, 'settle'>,
    private readonly shell: CloseShell,
    private readonly edits?: Pick<OpenEdits, 'saveAll'>,
  ) {
    super({ saving: false, unsaved: false });
  }

  /** Registers for the shell's close requests; without a shell (a plain browser) there are none. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.shell.listen('close-requested', () => void this.close()).catch(() => undefined);
  }

  async close(): Promise<void> {
    if (this.getSnapshot().saving) return;
    // A close after one that was refused for an unstored list closes without it, as the notice said.
    const insisted = this.getSnapshot().unsaved;
    this.update({ saving: true, unsaved: false });
    this.edits?.saveAll();
    const settled = await this.projects.settle(CLOSE_WAIT_MS);
    if (settled === 'unsaved' && !insisted) {
      // Closing now would lose what only memory holds; a second request closes without it.
      console.error('[Close] the list could not be stored on this device');
      this.update({ saving: false, unsaved: true });
      await this.shell.invoke('keep_window').catch((error: unknown) => console.error('[Close]', error));
      return;
    }
    if (settled === 'late') console.warn('[Close] closing with changes still being stored');
    if (settled === 'unsaved') console.warn('[Close] closing without the changes that could not be stored');
    await this.shell.invoke('close_window').catch((error: unknown) => console.error('[Close]', error));
  }
}
