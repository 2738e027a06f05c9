import { useEffect, type CSSProperties } from 'react';
import { BrowserRouter } from 'react-router';
import { documentLanguage } from '../../i18n';
import { AmbientBackground } from '../AmbientBackground';
import { AppRoutes } from './AppRoutes';
import { ScreenErrorBoundary } from './ScreenErrorBoundary';
import { SavingNotice } from './SavingNotice';
import { SearchHost } from '../search/SearchHost';
import { ShortcutHost } from '../shortcuts/ShortcutHost';
import { UndoToast } from '../undo/UndoToast';
import { StorageBanner } from './StorageBanner';
import { StoresProvider, useSettings, useStores } from '../../stores/hooks';
import { type Stores } from '../../stores/createStores';

const COLUMN_STYLE: CSSProperties = {
  position: 'relative',
  zIndex: 1,
  height: '100vh',
  display: 'flex',
  flexDirection: 'column',
};

/**
 * The stores' start-up work, innermost first. The project store prepares the
 * device's lists before any uid is known; the session reports last, when all
 * else is ready.
 */
function startStores({ projects, sync, closing, settings, session }: Stores): void {
  void projects.load();
  sync.start();
  closing.start();
  settings.load();
  session.start();
}

function Frame() {
  const stores = useStores();
  const { settings } = useSettings();
  // Effects run children first, so the background has started its animation by now.
  useEffect(() => startStores(stores), [stores]);
  // Screen readers and hyphenation read the texts in the language they are shown in.
  useEffect(() => {
    document.documentElement.lang = documentLanguage(settings.lang);
  }, [settings.lang]);
  return (
    <>
      <AmbientBackground theme={settings.theme} />
      <div style={COLUMN_STYLE}>
        <ShortcutHost>
          <ScreenErrorBoundary>
            <AppRoutes />
          </ScreenErrorBoundary>
          <div className="bottom-notices">
            <StorageBanner />
            <UndoToast />
          </div>
          <SavingNotice />
          <SearchHost />
        </ShortcutHost>
      </div>
    </>
  );
}

/** The whole interface: router, shared stores, background and the routed screens. */
export function AppFrame({ stores }: { stores: Stores }) {
  return (
    <BrowserRouter>
      <StoresProvider stores={stores}>
        <Frame />
      </StoresProvider>
    </BrowserRouter>
  );
}
