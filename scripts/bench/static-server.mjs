// Serves a built interface on loopback for benchmarks; paths without a file get the entry page.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

export async function serveDirectory(root) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const candidate = normalize(join(root, path));
    const file = candidate.startsWith(root + '/') && extname(candidate) ? candidate : join(root, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'text/html' });
      res.end(body);
    } catch {
      // A folder without an entry page (a benchmark's own page) answers what it lacks with 404.
      const entry = await readFile(join(root, 'index.html')).catch(() => null);
      res.writeHead(entry ? 200 : 404, { 'Content-Type': 'text/html' });
      res.end(entry ?? '');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { url: `${origin}/`, close: () => new Promise((done) => server.close(done)) };
}
