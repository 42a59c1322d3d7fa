// A static host that misbehaves as real networks and hosts do, for the page's loading tests.
// It serves the site folder at /ok/, and at /FAULT/NAME/ the same site with the file NAME served
// badly, the first time only (a second request for it, as after a "Try again", is served well):
//   stall  answers nothing at all, and holds the connection open
//   halt   sends the headers and 88 % of the file, then nothing more
//   cut    sends the headers and 60 % of the file, then closes the connection
//   short  sends the first 60 % as if it were the whole file (its own Content-Length)
//   slow   sends the whole file, a tenth at a time, one part every 400 ms
//   missing  answers 404
//   flip   sends the whole file with a stretch in its middle inverted (its length unchanged)
// The site's gzipped copies (NAME.gz) are served as a host that compresses nothing serves them
// (application/octet-stream, no encoding named); under /plain/... the same site has none (404);
// under /encoded/... each is sent as its file with Content-Encoding: gzip, as a host that names
// a .gz file's encoding does. Any other path answers 404. `host.requests(fault, name, flavour)`
// counts the requests for a file; `host.sent()` the bytes the host has sent, headers and all.
import { promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { contentType } from '../serve.mjs';

const kFaults = new Set(['ok', 'stall', 'halt', 'cut', 'short', 'slow', 'missing', 'flip']);
const kFlavours = new Set(['plain', 'encoded']);

export async function startFaultyHost({ root, host = '127.0.0.1' }) {
  const base = path.resolve(root);
  const counts = new Map();
  const held = new Set();  // connections left hanging, closed with the host
  const sockets = new Set();

  const server = http.createServer(async (request, response) => {
    const parts = new URL(request.url, 'http://localhost').pathname.split('/').filter(Boolean);
    const flavour = kFlavours.has(parts[0]) ? parts.shift() : '';
    const fault = parts[0];
    const name = fault === 'ok' ? '' : parts[1];
    const rest = parts.slice(fault === 'ok' ? 1 : 2).join('/') || 'index.html';
    const file = path.resolve(base, rest);
    if (!kFaults.has(fault) || (fault !== 'ok' && !name) || !file.startsWith(base + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    const key = `${flavour}/${fault}/${name}/${path.basename(file)}`;
    const count = (counts.get(key) || 0) + 1;
    counts.set(key, count);
    const packed = file.endsWith('.gz');
    let bytes;
    try {
      if (packed && flavour === 'plain') throw new Error('no gzipped copies here');
      bytes = await fs.readFile(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const faulty = fault !== 'ok' && path.basename(file) === name && count === 1;
    const encoded = packed && flavour === 'encoded';
    const headers = (length) => ({ 'Content-Type': contentType(encoded ? file.slice(0, -3) : file),
                                   'Content-Length': length, 'Cache-Control': 'no-store',
                                   ...(encoded ? { 'Content-Encoding': 'gzip' } : {}) });
    if (!faulty) {
      response.writeHead(200, headers(bytes.length)).end(bytes);
      return;
    }
    const share = (fraction) => bytes.subarray(0, Math.floor(bytes.length * fraction));
    switch (fault) {
      case 'stall':
        held.add(response.socket);
        break;
      case 'halt':
        response.writeHead(200, headers(bytes.length));
        response.write(share(0.88));
        held.add(response.socket);
        break;
      case 'cut':
        response.writeHead(200, headers(bytes.length));
        response.write(share(0.6), () => setTimeout(() => response.socket.destroy(), 100));
        break;
      case 'short':
        response.writeHead(200, headers(share(0.6).length)).end(share(0.6));
        break;
      case 'slow': {
        response.writeHead(200, headers(bytes.length));
        const step = Math.ceil(bytes.length / 10);
        let at = 0;
        const next = () => {
          response.write(bytes.subarray(at, at + step));
          at += step;
          if (at >= bytes.length) response.end();
          else setTimeout(next, 400);
        };
        next();
        break;
      }
      case 'flip': {
        const flipped = Buffer.from(bytes);
        const middle = Math.floor(flipped.length / 2);
        for (let i = middle; i < Math.min(flipped.length, middle + 64); ++i) flipped[i] ^= 0xff;
        response.writeHead(200, headers(flipped.length)).end(flipped);
        break;
      }
      case 'missing':
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        break;
      default:
        response.writeHead(500).end();
    }
  });
  server.on('connection', (socket) => sockets.add(socket));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  const { port } = server.address();
  return {
    url: (fault, name, flavour = '') => `http://${host}:${port}/${flavour ? `${flavour}/` : ''}${fault}/${fault === 'ok' ? '' : `${name}/`}`,
    requests: (fault, name, flavour = '') => counts.get(`${flavour}/${fault}/${fault === 'ok' ? '' : name}/${name}`) || 0,
    sent: () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0),
    close() {
      for (const socket of held) socket.destroy();
      server.closeAllConnections();
      server.close();
    },
  };
}
