import '@fontsource/montserrat/400.css';
import '@fontsource/montserrat/500.css';
import '@fontsource/montserrat/600.css';
import '@fontsource/montserrat/700.css';
import '@fontsource/montserrat/800.css';
import './theme/styles/index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { readConfig } from './data/config';
import { initCloud } from './data/firebase';
import { errorMessage } from './data/storage';
import { AppFrame } from './screens/frame/AppFrame';
import { invoke, listen, openUrl } from './shell/bridge';
import { createStores, type Stores } from './stores/createStores';

/** The cloud services first, then the stores of this run; the frame starts them after its first view. */
function makeStores(): Stores {
  const config = readConfig(import.meta.env);
  const cloud = initCloud(config);
  return createStores({
    auth: cloud.auth,
    documents: cloud.documents,
    storage: window.localStorage,
    indexedDB: window.indexedDB,
    shell: { invoke, listen, openUrl },
    google: config.google,
    themeRoot: document.documentElement,
  });
}

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The entry page has no #root element');

let stores: Stores | undefined;
try {
  stores = makeStores();
} catch (error) {
  // A build with a broken cloud configuration says so in the window instead of staying blank.
  console.error('[Start]', error);
  rootElement.textContent = `Corvane could not start: ${errorMessage(error)}`;
}
if (stores) {
  createRoot(rootElement).render(
    <StrictMode>
      <AppFrame stores={stores} />
    </StrictMode>,
  );
}
