import { lazy, Suspense, useCallback, useState } from 'react';
import { useNavigate } from 'react-router';
import { useSession, useSettings, useTranslator } from '../../stores/hooks';
import type { SearchOption } from './searchOptions';
import { dialogOpen } from '../shortcuts/keymap';
import { useShortcut } from '../shortcuts/useShortcut';
import { useSearchIndex } from './useSearchIndex';
import { optionPath } from './searchOptions';

// The dialog loads on first use, like the screens behind sign-in.
const SearchDialog = lazy(() => import('./SearchDialog').then((module) => ({ default: module.SearchDialog })));

/** Ctrl+K or Ctrl+F opens the search, wherever a signed-in user is and no other dialog is open. */
function SignedInSearch() {
  const t = useTranslator();
  const { settings } = useSettings();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const index = useSearchIndex(open);

  useShortcut('search', () => {
    if (open || dialogOpen(document)) return false;
    setOpen(true);
    return true;
  });

  const close = useCallback(() => setOpen(false), []);

  const openResult = useCallback(
    (option: SearchOption) => {
      setOpen(false);
      void navigate(optionPath(option));
    },
    [navigate],
  );

  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <SearchDialog index={index} lang={settings.lang} t={t} onOpen={openResult} onClose={close} />
    </Suspense>
  );
}

/** The search, there only while someone is signed in; signing out drops its index. */
export function SearchHost() {
  const { user } = useSession();
  return user ? <SignedInSearch key={user.uid} /> : null;
}
