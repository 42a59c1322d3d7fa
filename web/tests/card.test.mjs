// The page as a link meets its viewers: the head's preview card and icons, the web app manifest
// and what Chromium's installability check says of it, the card's picture against the native
// title, and the show's name in the Media Session once it plays. The site served under a
// sub-path, in Debian's headless Chromium.
//   node --test web/tests/card.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { launchChromium, native, newPage, out, shot, site, waitFor } from './support.mjs';

let server;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}`);
  fs.mkdirSync(out, { recursive: true });
  server = await startServer({ root: site, port: 0, mounts: ['/zeb98/'] });
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
});

// A picture's RGBA as the page decodes it: `source` an address or PNG bytes.
const decode = (page, source) => page.evaluate(async (src) => {
  const image = new Image();
  image.src = src;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return { width: canvas.width, height: canvas.height,
           data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
}, Buffer.isBuffer(source) ? `data:image/png;base64,${source.toString('base64')}` : source);

// The native opening's frames: the title's still (the longest run of one picture in the trace)
// and that frame's PNG.
function nativeTitleStill() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-card-'));
  try {
    const run = spawnSync(path.join(native, 'zebcapture'), ['--dir', native, '--frames', path.join(dir, 'frames'),
      '--trace', path.join(dir, 'trace'), '--max-frames', '700'], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const hashes = fs.readFileSync(path.join(dir, 'trace'), 'utf8').trim().split('\n').map((l) => l.split(/\s+/)[4]);
    let best = 0, length = 0;
    for (let start = 0, end; start < hashes.length; start = end) {
      for (end = start + 1; end < hashes.length && hashes[end] === hashes[start];) end++;
      if (end - start > length) [best, length] = [start, end - start];
    }
    const name = `frame-${String(best).padStart(6, '0')}.png`;
    return { frame: best, length, png: fs.readFileSync(path.join(dir, 'frames', name)) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the link\'s card, icons and manifest, under a sub-path', async (t) => {
  const { page, problems } = await newPage(chromium.browser, server.url('/zeb98/'));
  const head = await page.evaluate(() => ({
    meta: Object.fromEntries([...document.head.querySelectorAll('meta[property], meta[name]')]
      .map((m) => [m.getAttribute('property') || m.getAttribute('name'), m.getAttribute('content')])),
    links: [...document.head.querySelectorAll('link[rel]')].map((l) => ({ rel: l.rel, href: l.href, sizes: l.getAttribute('sizes') })),
  }));

  // Built with ZEB_SITE_URL the card's addresses are absolute under og:url: here they are taken
  // under the test's own server instead.
  const base = server.url('/zeb98/');
  const served = (address) => (head.meta['og:url'] && address.startsWith(head.meta['og:url'])
    ? new URL(address.slice(head.meta['og:url'].length), base).href : new URL(address, base).href);

  await t.test('the head names the show, its card and its icons', () => {
    for (const name of ['description', 'og:type', 'og:title', 'og:description', 'og:image', 'og:image:alt',
      'twitter:card', 'twitter:title', 'twitter:description', 'twitter:image']) {
      assert.ok(head.meta[name], `no ${name}`);
    }
    assert.equal(head.meta['og:title'], "ZEB '98 invitation");
    assert.equal(head.meta['twitter:card'], 'summary_large_image');
    assert.equal(head.meta['og:image:width'], '1200');
    assert.equal(head.meta['og:image:height'], '630');
    const rels = head.links.map((l) => l.rel);
    for (const rel of ['icon', 'apple-touch-icon', 'manifest']) assert.ok(rels.includes(rel), `no link ${rel}`);
  });

  await t.test('every address the head names is served, each image at its stated size', async () => {
    const addresses = [...head.links.map((l) => l.href), served(head.meta['og:image']), served(head.meta['twitter:image'])];
    for (const address of addresses) {
      assert.ok(address.startsWith(base), `${address} is not under the site`);
      const response = await fetch(address);
      assert.equal(response.status, 200, address);
    }
    for (const link of head.links.filter((l) => l.sizes)) {
      const picture = await decode(page, link.href);
      assert.equal(`${picture.width}x${picture.height}`, link.sizes, link.href);
    }
    const card = await decode(page, served(head.meta['og:image']));
    assert.deepEqual([card.width, card.height], [1200, 630]);
  });

  await t.test('the manifest parses and its icons are served at their sizes', async () => {
    const address = head.links.find((l) => l.rel === 'manifest').href;
    const manifest = JSON.parse(await (await fetch(address)).text());
    assert.equal(manifest.start_url, './');
    assert.equal(manifest.scope, './');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    assert.equal(manifest.background_color, '#000000');
    assert.equal(manifest.theme_color, '#000000');
    assert.ok(manifest.name && manifest.short_name);
    const sizes = manifest.icons.map((i) => i.sizes);
    for (const size of ['192x192', '512x512']) assert.ok(sizes.includes(size), `no ${size} icon`);
    assert.ok(manifest.icons.some((i) => i.purpose.split(' ').includes('maskable')), 'no maskable icon');
    for (const icon of manifest.icons) {
      const picture = await decode(page, new URL(icon.src, address).href);
      assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
    }
  });

  await t.test('Chromium finds the manifest installable', async () => {
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    // Offline use (a service worker that answers fetches) is the service worker's to give.
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    const own = installabilityErrors.filter((e) => !/service-worker|fetch-handler|offline/.test(e.errorId));
    assert.deepEqual(own, [], JSON.stringify(installabilityErrors));
    t.diagnostic(`installability: ${JSON.stringify(installabilityErrors)}`);
  });

  await t.test('the card is the native title\'s still, widened to 4:3 on black', async () => {
    const still = nativeTitleStill();
    const frame = await decode(page, still.png);
    const card = await decode(page, served(head.meta['og:image']));
    // 840 x 630 in the middle: each card pixel is the frame's pixel under its centre.
    const width = 840, left = (1200 - width) / 2;
    let wrong = 0, first = '';
    for (let y = 0; y < 630; y++) {
      const sy = Math.floor(((2 * y + 1) * 200) / (2 * 630));
      for (let x = 0; x < 1200; x++) {
        const inside = x >= left && x < left + width;
        const sx = Math.floor(((2 * (x - left) + 1) * 320) / (2 * width));
        for (let c = 0; c < 3; c++) {
          const want = inside ? frame.data[(sy * 320 + sx) * 4 + c] : 0;
          if (card.data[(y * 1200 + x) * 4 + c] !== want) {
            if (!wrong) first = `(${x}, ${y})`;
            wrong++;
          }
        }
      }
    }
    assert.equal(wrong, 0, `${wrong} channels differ from native frame ${still.frame}, the first at ${first}`);
    assert.ok(still.length > 30, `the title's still lasts ${still.length} frames`);
  });

  await t.test('the show\'s name is in the Media Session once it plays', async () => {
    await page.mouse.click(480, 360);
    await waitFor(page, () => navigator.mediaSession.metadata !== null);
    const metadata = await page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return { title: m.title, artist: m.artist, album: m.album, artwork: m.artwork.map((a) => a.sizes) };
    });
    assert.deepEqual(metadata, { title: "ZEB '98 invitation", artist: "ZEB '98", album: '11/13 april 1998',
                                 artwork: ['192x192', '512x512'] });
    await shot(page, 'card-playing');
  });

  assert.deepEqual(problems, []);
});
