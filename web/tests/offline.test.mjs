// The site kept for offline visits (web/page/zeb-sw.js), in Debian's headless Chromium, served
// under a sub-path by the plain static server: a first visit online keeps the whole site; with
// the server gone and the browser offline, the page starts and plays the show to its closing
// text, its browser section the native frame; a dropped pack is not kept; a file neither the
// network nor the store has gives its sentence; and a new release on the server (one file
// changed, the version raised) takes the old one's place after one online visit.
//   node --test web/tests/offline.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { browserAtF5, browserPictureIsNative, dropFiles, kSoon, launchChromium, native, nativeClosingText, out, root,
  shot, site, state, titleStandsLit, waitFor } from './support.mjs';

const kMount = '/zeb98/';
const kOutside = '/outside/';  // the same folder, outside the worker's scope
const kNextVersion = 'next';

let live;  // the folder the server serves: a copy of the site, changed for the new release
let server = null;
let port = 0;
let chromium;

async function serve() {
  server = await startServer({ root: live, port, mounts: [kMount, kOutside] });
  port = Number(new URL(server.url()).port);
}

function unplug() {
  server.closeAllConnections();
  server.close();
  server = null;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'zeb-sw.js')), `no site in ${site} (./zeb web --build-only)`);
  fs.mkdirSync(out, { recursive: true });
  live = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-offline-'));
  fs.cpSync(site, live, { recursive: true });
  await serve();
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) unplug();
  fs.rmSync(live, { recursive: true, force: true });
});

// A page of the site (`query` after its address), online or with the browser offline; its page
// and console errors in `problems`.
async function visit({ offline = false, query = '', ready = true } = {}) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  await page.setViewport({ width: 960, height: 720 });
  if (offline) await page.setOfflineMode(true);
  await page.goto(`http://127.0.0.1:${port}${kMount}${query}`);
  if (ready) await waitFor(page, () => window.zeb98 && zeb98.state().phase === 'ready');
  return { page, problems };
}

// What Cache Storage holds, seen from a page of the origin: each store's name and, for each of
// its addresses, the SHA-256 of the bytes kept.
const stored = (page) => page.evaluate(async () => {
  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const stores = {};
  for (const name of await caches.keys()) {
    const store = await caches.open(name);
    stores[name] = {};
    for (const request of await store.keys()) {
      const bytes = await (await store.match(request)).arrayBuffer();
      stores[name][request.url] = hex(await crypto.subtle.digest('SHA-256', bytes));
    }
  }
  return stores;
});

// The site's list as its worker holds it (the build's web/site-list.cmake wrote it).
function siteList(folder) {
  const text = fs.readFileSync(path.join(folder, 'zeb-sw.js'), 'utf8');
  const version = text.match(/version: "([^"]*)"/)[1];
  const files = Object.fromEntries([...text.matchAll(/\["([^"]+)", "([0-9a-f]{64})"\]/g)].map((m) => [m[1], m[2]]));
  return { version, files };
}

// The one store the site should have for `folder`: every listed file at its address, as listed.
function assertKeeps(stores, folder) {
  const { version, files } = siteList(folder);
  const names = Object.keys(stores);
  assert.equal(names.length, 1, `stores: ${names.join(', ')}`);
  assert.match(names[0], new RegExp(`^zeb98 http://127\\.0\\.0\\.1:${port}${kMount} ${version} [0-9a-f]{16}$`));
  const expected = Object.fromEntries(Object.entries(files).map(([name, hash]) => [`http://127.0.0.1:${port}${kMount}${name}`, hash]));
  assert.deepEqual(stores[names[0]], expected);
}

const workerActive = (page) => waitFor(page, () => navigator.serviceWorker.getRegistration().then((r) => Boolean(r && r.active)));

test('the site kept for offline visits, under a sub-path', async (t) => {
  await t.test('a first visit online keeps every file of the site', async () => {
    const { page, problems } = await visit();
    await workerActive(page);
    assertKeeps(await stored(page), site);
    assert.deepEqual(problems, []);
    await page.close();
  });

  unplug();
  const { page, problems } = await visit({ offline: true });

  await t.test('with no network, the page starts and the show plays its title', async () => {
    assert.equal(await page.evaluate(() => navigator.onLine), false);
    await page.mouse.click(480, 360);
    await titleStandsLit(page, 'offline-title');
  });

  await t.test('the browser\'s text window is the native frame of the same section and time', async () => {
    await browserAtF5(page);
    const result = await browserPictureIsNative(page);
    assert.ok(result.same, result.why);
    await shot(page, 'offline-browser');
  });

  await t.test('the closing scene ends with the closing text', async () => {
    await page.keyboard.press('Escape');
    await waitFor(page, () => zeb98.state().loop === 6);
    await waitFor(page, () => zeb98.state().ended, 90000);
    const s = await state(page);
    assert.equal(s.status, 0);
    const text = await page.evaluate(() => zeb98.text());
    assert.ok(text.length > 0 && nativeClosingText().endsWith(text), `page: ${JSON.stringify(text)}`);
    await shot(page, 'offline-closing-text');
  });

  await t.test('a dropped pack is played but not kept', async () => {
    const pack = Buffer.concat([fs.readFileSync(path.join(native, 'pelsark.')), Buffer.from('zeb98 offline test')]);
    const before = await stored(page);
    await dropFiles(page, { 'mine.pack': pack });
    await waitFor(page, () => zeb98.state().phase === 'running' && zeb98.state().pass > 20);
    const hash = await page.evaluate(async (bytes) => Array.from(new Uint8Array(
      await crypto.subtle.digest('SHA-256', new Uint8Array(bytes))), (b) => b.toString(16).padStart(2, '0')).join(''), [...pack]);
    const after = await stored(page);
    assert.deepEqual(after, before);
    assert.ok(!Object.values(after).some((store) => Object.values(store).includes(hash)));
  });
  assert.deepEqual(problems, []);
  await page.close();

  await t.test('a file neither the network nor the store has gives its sentence', async () => {
    const absent = await visit({ offline: true, query: '?music=absent.xm', ready: false });
    await waitFor(absent.page, () => window.zeb98 && document.getElementById('notice').hidden === false);
    const notice = await absent.page.evaluate(() => document.getElementById('notice').textContent);
    assert.match(notice, /^absent\.xm could not be fetched: no connection to its server, or the server does not let this page read it\. Try again, or give the file yourself/);
    await shot(absent.page, 'offline-absent');
    await absent.page.close();
  });

  await t.test('a new release on the server takes the old one\'s place after one online visit', async () => {
    // One file changed (the page's version), the version raised, the list written anew.
    const script = path.join(live, 'zeb98.js');
    const { version } = siteList(site);
    const text = fs.readFileSync(script, 'utf8');
    assert.ok(text.includes(`version: '${version}'`));
    fs.writeFileSync(script, text.replace(`version: '${version}'`, `version: '${kNextVersion}'`));
    const list = spawnSync('cmake', [`-DSITE_DIR=${live}`, `-DVERSION=${kNextVersion}`,
      `-DTEMPLATE=${path.join(root, 'web/page/zeb-sw.js')}`, '-P', path.join(root, 'web/site-list.cmake')], { encoding: 'utf8' });
    assert.equal(list.status, 0, list.stderr);
    await serve();

    // The visit runs the release it opened with, the old one, while the new one is brought in.
    const online = await visit();
    assert.equal(await online.page.evaluate(() => zeb98.version), version);
    await waitFor(online.page, () => navigator.serviceWorker.getRegistration().then((r) => Boolean(r && r.waiting)), kSoon * 2);
    await online.page.close();
    // Once that page has gone, the new release's worker takes over and deletes the old store.
    const outside = await chromium.browser.newPage();
    await outside.goto(`http://127.0.0.1:${port}${kOutside}zeb-audio.js`);
    await waitFor(outside, () => caches.keys().then((names) => names.length === 1 && / next [0-9a-f]{16}$/.test(names[0])));
    assertKeeps(await stored(outside), live);
    await outside.close();

    unplug();
    const next = await visit({ offline: true });
    assert.equal(await next.page.evaluate(() => zeb98.version), kNextVersion);
    await next.page.mouse.click(480, 360);
    await waitFor(next.page, () => zeb98.state().pass > 20);
    assert.equal((await state(next.page)).loop, 1);
    assert.deepEqual(next.problems, []);
    await next.page.close();
  });
});
