// Serves the built page (scripts/web) over HTTP and prints the addresses to open it at.
//   node web/serve.mjs PAGE_DIR [--host ADDRESS] [--port N]
// Only the files of PAGE_DIR are served, by their own names; anything else is "404 not found".
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const root = resolve(args[0] ?? 'build/web/page');
const host = option('--host', '127.0.0.1');
const port = Number(option('--port', '8080'));
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.json': 'application/json',
};

export function startServer({ dir = root, address = host, listenPort = port, quiet = false } = {}) {
  const base = resolve(dir);
  const server = createServer(async (request, response) => {
    const send = (code, text) => {
      response.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(text);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'only GET and HEAD\n');
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://page').pathname);
    } catch {
      return send(400, 'bad address\n');
    }
    if (name.endsWith('/')) name += 'index.html';
    // Resolved inside the page's folder or not at all: no "..", no other folder.
    const file = normalize(join(base, name));
    if (!file.startsWith(base + sep) || name.includes('\0')) return send(404, 'not found\n');
    try {
      if (!(await stat(file)).isFile()) return send(404, 'not found\n');
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': types[extname(file)] ?? 'application/octet-stream',
        'Content-Length': body.length,
        // A rebuilt page is fetched again rather than taken from the browser's cache.
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      send(404, 'not found\n');
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(listenPort, address, () => {
      const { port: bound } = server.address();
      if (!quiet) {
        console.log(`drive: serving ${base}`);
        console.log(`  on this machine:  http://localhost:${bound}/`);
        if (address === '0.0.0.0') {
          for (const list of Object.values(networkInterfaces())) {
            for (const a of list ?? []) {
              if (a.family === 'IPv4' && !a.internal) console.log(`  on the network:   http://${a.address}:${bound}/`);
            }
          }
        }
        console.log('Ctrl-C stops it.');
      }
      done({ server, port: bound });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  startServer().catch((e) => {
    console.error(`serve: cannot serve on ${host}:${port}: ${e.message}`);
    process.exit(2);
  });
}
