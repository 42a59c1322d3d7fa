// A plain static server for the site folder, as any static host serves it: files only, no
// special headers. Also mounted under a sub-path, so that the page is seen to need none but
// relative addresses.
//   node web/serve.mjs SITE_DIR [--port 8098] [--host 127.0.0.1] [--mount /zeb98/]
import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
  '.xm': 'application/octet-stream',
  '.pack': 'application/octet-stream',
};

export function contentType(file) { return kTypes[path.extname(file)] || 'application/octet-stream'; }

// Serves `root` at every path in `mounts` (each ends in '/'; a [path, folder] pair serves that
// folder there instead). Resolves to the server once it listens; `server.url(mount)` is the
// address of a mount.
export async function startServer({ root, port = 8098, host = '127.0.0.1', mounts = ['/'] }) {
  const folders = mounts.map((m) => (Array.isArray(m) ? [m[0], path.resolve(m[1])] : [m, path.resolve(root)]));
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const [mount, base] = folders.filter(([m]) => url.pathname.startsWith(m))
      .sort((a, b) => b[0].length - a[0].length)[0] || [null, null];
    let relative = null;
    try {
      if (mount !== null) relative = decodeURIComponent(url.pathname.slice(mount.length));
    } catch {
      relative = null;  // not a name any file has
    }
    if (relative === '') relative = 'index.html';
    const file = relative === null ? null : path.resolve(base, relative);
    if (file === null || (file !== base && !file.startsWith(base + path.sep))) {
      response.writeHead(404).end();
      return;
    }
    try {
      const stat = await fs.stat(file);
      if (!stat.isFile()) throw new Error('not a file');
      response.writeHead(200, {
        'Content-Type': contentType(file),
        'Content-Length': stat.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') { response.end(); return; }
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  server.url = (mount = folders[0][0]) => `http://${host}:${address.port}${mount}`;
  return server;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args.splice(at, 2)[1] : fallback;
  };
  const port = Number(option('--port', '8098'));
  const host = option('--host', '127.0.0.1');
  const mount = option('--mount', '/');
  const root = args[0];
  if (!root) {
    console.error('usage: node web/serve.mjs SITE_DIR [--port N] [--host ADDRESS] [--mount /PATH/]');
    process.exit(2);
  }
  try {
    const server = await startServer({ root, port, host, mounts: [mount] });
    console.log(`The invitation is at ${server.url()}  (Ctrl+C stops the server)`);
    const stop = () => { server.close(() => process.exit(0)); server.closeAllConnections(); };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  } catch (error) {
    console.error(`zeb web: cannot serve on ${host}:${port}: ${error.message}`);
    process.exit(1);
  }
}
