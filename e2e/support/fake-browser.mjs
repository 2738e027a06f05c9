// Stands in for the user's default browser in desktop tests: records the address
// it was given, opens it without following redirects, and then visits the
// redirect target once, as a browser does after Google's consent page.
//   node fake-browser.mjs <record file> <url>
import { appendFileSync } from 'node:fs';

const [record, url] = process.argv.slice(2);
appendFileSync(record, `${url}\n`);
const consent = await fetch(url, { redirect: 'manual' });
const next = consent.headers.get('location');
if (next) await fetch(next).catch((error) => appendFileSync(record, `redirect failed: ${error}\n`));
