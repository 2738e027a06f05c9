// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccountDeletionFailed, IdentityConfirmationNeeded, type DeletionStage } from '../../data/authSession';
import { LocalCopy } from '../../data/localCopy';
import type { AuthUser, SignInRecord } from '../../data/services';
import { makeTranslator } from '../../i18n';
import { MIGRATED_KEY, SETTINGS_KEY } from '../../data/storage';
import { StoresProvider } from '../../stores/hooks';
import { deferred } from '../../stores/testing/session';
import { memoryStores, type MemoryRun } from '../../stores/testing/memoryStores';
import { APP_VERSION } from '../../version';
import { SettingsScreen } from './SettingsScreen';

const ADA: AuthUser = { uid: 'u1', email: 'ada@example.com', displayName: 'ada Lovelace' };

let run: MemoryRun;

beforeEach(() => {
  run = memoryStores();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function show(user: AuthUser | null = ADA, signedIn?: Omit<SignInRecord, 'checkedAt'>) {
  run.auth.restore(user, signedIn);
  run.stores.session.start();
  await act(async () => {});
  render(
    <MemoryRouter initialEntries={['/settings']}>
      <StoresProvider stores={run.stores}>
        <Routes>
          <Route path="/" element={<p>home screen</p>} />
          <Route path="/login" element={<p>sign-in screen</p>} />
          <Route path="/settings" element={<SettingsScreen />} />
        </Routes>
      </StoresProvider>
    </MemoryRouter>,
  );
}

const buttonsIn = (selector: string) => [...document.querySelectorAll<HTMLButtonElement>(`${selector} button`)];
const activeTitles = () =>
  buttonsIn('.accent-swatches')
    .filter((b) => b.classList.contains('active'))
    .map((b) => b.title);
const stored = () => JSON.parse(run.storage.getItem(SETTINGS_KEY) ?? '{}') as Record<string, string>;

describe('appearance', () => {
  it('switches the theme at once, marks the chosen button and stores the choice', async () => {
    await show();
    const [dark, light] = buttonsIn('.toggle-group');
    expect([dark?.textContent, light?.textContent]).toEqual(['🌙 Dark', '☀️ Light']);
    expect(dark?.className).toBe('toggle-btn active');
    fireEvent.click(light!);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(light?.className).toBe('toggle-btn active');
    expect(dark?.className).toBe('toggle-btn');
    expect(stored()).toMatchObject({ theme: 'light', accent: '#AAFF00', lang: 'en' });
  });

  it('offers the six presets in order and changes only the accent', async () => {
    await show();
    expect(buttonsIn('.accent-swatches').map((b) => b.title)).toEqual([
      'Lime',
      'Blue',
      'Purple',
      'Orange',
      'Pink',
      'Cyan',
    ]);
    expect(activeTitles()).toEqual(['Lime']);
    expect(screen.getByRole('button', { name: 'Lime', pressed: true })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Purple' }));
    expect(activeTitles()).toEqual(['Purple']);
    expect(screen.getByRole('button', { name: 'Lime', pressed: false })).toBeTruthy();
    expect(stored()).toMatchObject({ theme: 'dark', accent: '#AA44FF' });
  });

  it.each([
    ['a preset colour', '#FF8800', ['Orange']],
    ['a preset colour in other letter case', '#ff8800', []],
    ['a colour of no preset', '#123456', []],
  ])('marks a swatch only for an exact match: %s', async (_case, accent, expected) => {
    run.stores.settings.save({ accent });
    await show();
    expect(activeTitles()).toEqual(expected);
  });

  it("changes every translated text and name when another language is chosen, but not the product's name and version", async () => {
    await show();
    const select = document.querySelector<HTMLSelectElement>('select.lang-select')!;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ['en', '🇬🇧 English'],
      ['ru', '🇷🇺 Русский'],
      ['uk', '🇺🇦 Українська'],
      ['es', '🇪🇸 Español'],
      ['de', '🇩🇪 Deutsch'],
      ['fr', '🇫🇷 Français'],
      ['pt', '🇧🇷 Português'],
    ]);
    fireEvent.change(select, { target: { value: 'de' } });
    const t = makeTranslator('de');
    expect(select.value).toBe('de');
    expect(stored().lang).toBe('de');
    for (const key of [
      'settings.title',
      'settings.appearance',
      'settings.account',
      'settings.theme',
      'settings.delete_account_hint',
    ] as const) {
      expect(screen.getAllByText(t(key)).length).toBeGreaterThan(0);
    }
    expect(screen.getByRole('button', { name: `← ${t('app.back')}` })).toBeTruthy();
    expect(screen.getByText('Corvane Desktop')).toBeTruthy();
    expect(screen.getByText(`v${APP_VERSION}`)).toBeTruthy();
    expect(buttonsIn('.accent-swatches').map((b) => b.title)).toEqual([
      'Limette',
      'Blau',
      'Lila',
      'Orange',
      'Pink',
      'Cyan',
    ]);
    expect(screen.getByRole('combobox', { name: 'Sprache' })).toBe(select);
  });
});

describe('account', () => {
  it.each([
    ['a Google account', ADA, 'ada Lovelace', 'A', 'ada@example.com'],
    ['an e-mail account', { uid: 'u2', email: 'bob@example.com', displayName: null }, 'bob@example.com', 'B', null],
    ['an empty display name', { uid: 'u3', email: 'cy@example.com', displayName: '' }, 'cy@example.com', 'C', null],
    [
      'a name that starts with an emoji',
      { uid: 'u4', email: 'd@example.com', displayName: '🦊 Fox' },
      '🦊 Fox',
      '🦊',
      'd@example.com',
    ],
    ['neither name nor address', { uid: 'u5', email: null, displayName: null }, '', '?', null],
  ] as const)('shows %s', async (_case, user, name, initial, addressLine) => {
    await show(user);
    const info = document.querySelector('.account-info')!;
    expect(info.querySelector('.account-avatar')?.textContent).toBe(initial);
    expect(info.querySelector('.account-email')?.textContent).toBe(name);
    expect(info.querySelector('.settings-hint')?.textContent ?? null).toBe(addressLine);
  });

  it('signs out at once, without asking', async () => {
    await show();
    const signOut = vi.spyOn(run.stores.session, 'signOut');
    const row = screen.getByText('You can sign back in anytime').closest('.settings-row') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Sign out' }));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it('has one main and one h1, "Settings", which takes the focus when the screen appears', async () => {
    await show();
    expect(document.querySelectorAll('main')).toHaveLength(1);
    expect([...document.querySelectorAll('h1')].map((heading) => heading.textContent)).toEqual(['Settings']);
    expect(document.activeElement).toBe(document.querySelector('h1'));
  });

  it('goes back home', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(screen.getByText('home screen')).toBeTruthy();
  });
});

describe('deleting the account', () => {
  const confirmButton = () =>
    screen.getByRole('dialog').querySelector<HTMLButtonElement>('.modal-actions .btn-danger')!;

  function openDialog() {
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    return screen.getByRole('dialog');
  }

  it('closes the dialog by Cancel or by a click outside it, and not by a click inside', async () => {
    await show();
    const deleteAccount = vi.spyOn(run.stores.session, 'deleteAccount');
    fireEvent.click(within(openDialog()).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    const dialog = openDialog();
    fireEvent.mouseDown(dialog);
    fireEvent.click(dialog);
    expect(screen.getByText('Delete account?')).toBeTruthy();
    const overlay = document.querySelector('.modal-overlay')!;
    fireEvent.mouseDown(overlay);
    fireEvent.click(overlay);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(deleteAccount).not.toHaveBeenCalled();
  });

  it('opens on keeping a copy, not on the deletion, names itself by its title, and closes on Escape back to its opener', async () => {
    await show();
    await waitFor(() => expect(run.stores.projects.loaded).toBe(true));
    const deleteAccount = vi.spyOn(run.stores.session, 'deleteAccount');
    const opener = screen.getByRole('button', { name: 'Delete account' });
    opener.focus();
    openDialog();
    expect(screen.getByRole('dialog', { name: 'Delete account?' })).toBeTruthy();
    expect(document.activeElement).toBe(
      within(screen.getByRole('dialog')).getByRole('button', { name: 'Export JSON' }),
    );
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(deleteAccount).not.toHaveBeenCalled();
  });

  it('starts one deletion only, shows it running, and ends on the sign-in screen', async () => {
    await show();
    const call = deferred();
    const deleteAccount = vi.spyOn(run.stores.session, 'deleteAccount').mockReturnValue(call.promise);
    openDialog();
    expect(confirmButton().textContent).toBe('Delete everything');
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    expect(deleteAccount).toHaveBeenCalledTimes(1);
    expect([confirmButton().textContent, confirmButton().disabled]).toEqual(['Deleting…', true]);
    await act(async () => call.resolve());
    expect(screen.getByText('sign-in screen')).toBeTruthy();
  });

  it('goes on after the dialog is closed and still ends on the sign-in screen', async () => {
    await show();
    const call = deferred();
    vi.spyOn(run.stores.session, 'deleteAccount').mockReturnValue(call.promise);
    openDialog();
    fireEvent.click(confirmButton());
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    openDialog();
    expect([confirmButton().textContent, confirmButton().disabled]).toEqual(['Deleting…', true]);
    await act(async () => call.resolve());
    expect(screen.getByText('sign-in screen')).toBeTruthy();
  });

  it.each<[DeletionStage, string, boolean]>([
    ['check', 'Nothing was deleted: No connection to the server. Check your internet connection and try again.', true],
    [
      'purge',
      'Deleting your data stopped part of the way; your account is still here: No connection to the server. Check your internet connection and try again.',
      true,
    ],
    [
      'account',
      'Your projects and ideas were deleted, but the account itself could not be deleted: No connection to the server. Check your internet connection and try again.',
      false,
    ],
  ])('tells a failure at the %s stage in the dialog and offers to try again', async (stage, message, copyOffered) => {
    await show();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const deleteAccount = vi
      .spyOn(run.stores.session, 'deleteAccount')
      .mockRejectedValueOnce(
        new AccountDeletionFailed(stage, new Error('Firebase: Error (auth/network-request-failed).')),
      )
      .mockResolvedValueOnce();
    openDialog();
    fireEvent.click(confirmButton());
    await act(async () => {});
    const dialog = screen.getByRole('dialog', { name: 'Delete account?' });
    expect(within(dialog).getByRole('alert').textContent).toBe(message);
    expect(within(dialog).queryByRole('button', { name: 'Export JSON' }) !== null).toBe(copyOffered);
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Try again' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Try again' }));
    expect(deleteAccount).toHaveBeenCalledTimes(2);
    expect(deleteAccount.mock.calls[1]).toEqual([undefined]);
    expect(await screen.findByText('sign-in screen')).toBeTruthy();
  });

  it('keeps telling that the data is gone after the dialog is closed, and asks afresh when nothing went', async () => {
    await show();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(run.stores.session, 'deleteAccount')
      .mockRejectedValueOnce(new AccountDeletionFailed('check', new Error('offline')))
      .mockRejectedValueOnce(new AccountDeletionFailed('account', new Error('offline')));
    const row = () => screen.getByText('Delete account', { selector: '.settings-label' }).closest('.settings-row')!;

    openDialog();
    fireEvent.click(confirmButton());
    await act(async () => {});
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    openDialog();
    expect(confirmButton().textContent).toBe('Delete everything');
    expect(row().textContent).toContain('Permanently removes all data');

    fireEvent.click(confirmButton());
    await act(async () => {});
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(row().textContent).toContain('Your projects and ideas are already deleted from the cloud');
    openDialog();
    expect(within(screen.getByRole('dialog')).getByRole('alert').textContent).toBe(
      'Your projects and ideas were deleted, but the account itself could not be deleted: offline',
    );
  });

  describe('with an old sign-in', () => {
    const MINUTE = 60_000;

    /** An e-mail account with a project in the cloud, whose sign-in is `age` old for a service that accepts `recent`. */
    async function showStale(age: number, recent: number): Promise<void> {
      // A device whose sample list went to an earlier account: nothing of it is uploaded meanwhile.
      run.storage.setItem(MIGRATED_KEY, '1');
      await run.stores.session.signUp('eve@example.com', 'secret1');
      const uid = run.auth.currentUser()?.uid ?? '';
      await run.documents.setMerged(['users', uid, 'projects', 'p'], { name: 'Mine' });
      run.auth.recentSignInMs = recent;
      // The same session, signed in `age` ago.
      await show(run.auth.currentUser(), { at: Date.now() - age, method: 'password' });
    }

    const field = () => screen.getByLabelText<HTMLInputElement>('Password');
    const submit = () => screen.getByRole('button', { name: 'Confirm and delete' });

    it.each([
      ['asks for the password before anything is deleted', 10 * MINUTE, 5 * MINUTE, 1],
      [
        'asks for the password when the service refuses after the purge, and says the data is gone',
        2 * MINUTE,
        MINUTE,
        0,
      ],
    ])('%s, refuses a wrong one, and deletes with the right one', async (_case, age, recent, left) => {
      await showStale(age, recent);
      openDialog();
      fireEvent.click(confirmButton());
      await waitFor(() => expect(document.activeElement).toBe(field()));
      const dialog = screen.getByRole('dialog', { name: 'Delete account?' });
      expect(within(dialog).getByText(/enter the password of eve@example\.com/)).toBeTruthy();
      expect(within(dialog).queryByText(/already deleted from the cloud/) !== null).toBe(left === 0);
      expect(run.documents.documents.size).toBe(left);
      expect(submit()).toHaveProperty('disabled', true);

      fireEvent.change(field(), { target: { value: 'wrong' } });
      fireEvent.click(submit());
      expect(await within(dialog).findByRole('alert')).toHaveProperty('textContent', 'Wrong password.');
      expect(document.activeElement).toBe(field());
      expect(run.documents.documents.size).toBe(left);
      expect(run.stores.session.user).not.toBeNull();

      fireEvent.change(field(), { target: { value: 'secret1' } });
      fireEvent.submit(field().form!);
      expect(await screen.findByText('sign-in screen')).toBeTruthy();
      expect(run.documents.documents.size).toBe(0);
      expect(run.stores.session.user).toBeNull();
      await expect(run.stores.session.signIn('eve@example.com', 'secret1')).rejects.toThrow('auth/invalid-credential');
    });
  });

  it('asks a Google account to sign in with Google again, tells a refusal, and deletes once confirmed', async () => {
    await show();
    const deleteAccount = vi
      .spyOn(run.stores.session, 'deleteAccount')
      .mockRejectedValueOnce(new IdentityConfirmationNeeded('google', false))
      .mockRejectedValueOnce(new Error('Firebase: Error (auth/user-mismatch).'))
      .mockResolvedValueOnce();
    openDialog();
    fireEvent.click(confirmButton());
    const dialog = screen.getByRole('dialog', { name: 'Delete account?' });
    const google = await within(dialog).findByRole('button', { name: 'Sign in with Google and delete' });
    expect(document.activeElement).toBe(google);
    expect(within(dialog).getByText(/sign in with Google again/)).toBeTruthy();

    fireEvent.click(google);
    expect(deleteAccount).toHaveBeenLastCalledWith({ method: 'google' });
    expect(await within(dialog).findByRole('alert')).toHaveProperty(
      'textContent',
      'This Google account is not the one signed in here.',
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign in with Google and delete' }));
    expect(deleteAccount).toHaveBeenCalledTimes(3);
    expect(await screen.findByText('sign-in screen')).toBeTruthy();
  });

  it('removes the account and its local data through the real session', async () => {
    await run.stores.session.signUp('eve@example.com', 'secret1');
    await show(run.auth.currentUser());
    openDialog();
    fireEvent.click(confirmButton());
    expect(await screen.findByText('sign-in screen')).toBeTruthy();
    expect(run.stores.session.user).toBeNull();
    await waitFor(async () => expect(await new LocalCopy(run.indexedDB).owners()).toEqual([]));
    await expect(run.stores.session.signIn('eve@example.com', 'secret1')).rejects.toThrow('auth/invalid-credential');
  });
});
