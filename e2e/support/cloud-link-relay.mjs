// The far end of a cloud link (see cloud-link.ts). It runs inside the program's
// network namespace, where nothing but loopback exists, and joins ports on that
// loopback to unix sockets, whose paths reach the test process outside.
//   node cloud-link-relay.mjs FROM=TO...
//     <port>=<socket>   listen on 127.0.0.1:<port> here, forward to <socket>
//     <socket>=<port>   listen on <socket>, forward to 127.0.0.1:<port> here
// Prints "ready" once every listener is up; ends when its stdin closes, so it
// does not outlive the test process.
import { connect, createServer } from 'node:net';

/** Joins two sockets; when either goes, both go, so a cut on one side reaches the other at once. */
function join(a, b) {
  a.pipe(b);
  b.pipe(a);
  for (const [one, other] of [
    [a, b],
    [b, a],
  ]) {
    one.on('error', () => other.destroy());
    one.on('close', () => other.destroy());
  }
}

const address = (end) => (/^[0-9]+$/.test(end) ? { host: '127.0.0.1', port: Number(end) } : { path: end });

await Promise.all(
  process.argv.slice(2).map((mapping) => {
    const [from, to] = mapping.split('=');
    const server = createServer((incoming) => join(incoming, connect(address(to))));
    return new Promise((listening, failed) => {
      server.once('error', failed);
      server.listen(address(from), listening);
    });
  }),
);
process.stdout.write('ready\n');
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
