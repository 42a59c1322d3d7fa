// The site kept for offline visits: a service worker that holds every file of one release (the
// list below, which the build writes: each file of the site folder with its SHA-256, and the
// release's version) in one store of Cache Storage named by that version and list, and serves
// the page's files from it, with or without a network.
//
// One release at a time: the worker's install brings every listed file into a new store and
// checks each against its hash (a file half-way through an upload, or a stale copy, is fetched
// again, and a store that cannot be made whole is dropped: the next visit tries again). The
// worker neither skips its waiting nor claims pages, so a page runs the files of the worker that
// was there when it opened, from start to end; a new release's worker takes over once the last
// page of the old one has closed, and then deletes the old store. Nothing else is stored: not a
// file the viewer gives (the page reads those itself), nor any address outside the list.
//
// A host that forbids keeping its files (Cache-Control: no-store) gets no offline copy.
'use strict';

const kSite = @ZEB_SITE@;

// Stores of this site are told apart from other sites' of the same origin by the scope.
const kPrefix = `zeb98 ${self.registration.scope} `;
const kStore = `${kPrefix}${kSite.version} ${kSite.hash}`;
const kIndex = 'index.html';

const address = (name) => new URL(name, self.registration.scope).href;
const kListed = new Set(kSite.files.map(([name]) => address(name)));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file from the browser's own cache where it has it (the page has just fetched it, so a
// first visit moves its bytes once), else from the host; checked against its hash, and fetched
// anew from the host when that does not match.
async function fetchChecked(name, hash) {
  for (const mode of ['force-cache', 'reload']) {
    const response = await fetch(address(name), { cache: mode });
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    if (/(^|,)\s*no-store/i.test(response.headers.get('Cache-Control') || '')) throw new Error(`${name}: the host forbids keeping it`);
    const bytes = await response.arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== hash) continue;
    return new Response(bytes, { status: 200, statusText: 'OK', headers: response.headers });
  }
  throw new Error(`${name} does not match the site's list`);
}

async function fill() {
  await caches.delete(kStore);  // what an install that failed half-way left
  const store = await caches.open(kStore);
  try {
    // The page first: a host that forbids keeping it is asked for nothing more.
    const files = [...kSite.files].sort(([a], [b]) => (b === kIndex) - (a === kIndex));
    const [first, ...rest] = files;
    await store.put(address(first[0]), await fetchChecked(...first));
    await Promise.all(rest.map(async ([name, hash]) => store.put(address(name), await fetchChecked(name, hash))));
  } catch (error) {
    await caches.delete(kStore);
    throw error;
  }
}

self.addEventListener('install', (event) => { event.waitUntil(fill()); });

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith(kPrefix) && name !== kStore).map((name) => caches.delete(name)))));
});

// The page itself at any of its addresses (the scope, index.html, with any query), and every
// listed file, from the store; anything else from the network, as without a worker.
function kept(request) {
  const url = new URL(request.url);
  url.hash = '';
  if (request.mode === 'navigate') {
    url.search = '';
    if (url.href === self.registration.scope) return address(kIndex);
  }
  return kListed.has(url.href) && (url.search === '' || request.mode === 'navigate') ? url.href : null;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = kept(event.request);
  if (url === null) return;
  event.respondWith(caches.open(kStore).then((store) => store.match(url))
    .then((response) => response || fetch(event.request)));
});
