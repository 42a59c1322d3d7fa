// A first visit from a plain static host (one that compresses nothing and names no encoding),
// in Debian's headless Chromium with an empty cache: the bytes it moves, counted where the host
// sends them (headers and all), stay within 1.5 MB, the gzipped copies being what the page
// fetches; and the show those bytes make plays, its browser section's picture the native frame.
//   node --test web/tests/first-visit.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startFaultyHost } from './faulty-host.mjs';
import { browserAtF5, browserPictureIsNative, launchChromium, newPage, out, shot, site, state, waitFor } from './support.mjs';

const kMostBytes = 1.5e6;

let host;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site} (./zeb web --build-only)`);
  fs.mkdirSync(out, { recursive: true });
  host = await startFaultyHost({ root: site });
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) await chromium.close();
  if (host) host.close();
});

test('a first visit from a plain static host moves at most 1.5 MB, and the show plays', async (t) => {
  const { page, problems } = await newPage(chromium.browser, host.url('ok'));
  const loaded = host.sent();
  const asked = Object.fromEntries(['zebweb.wasm', 'pelsark.pack', 'tovranic.xm', 'zebweb.js']
    .flatMap((file) => [file, `${file}.gz`]).map((file) => [file, host.requests('ok', file)]));
  t.diagnostic(`loaded: ${loaded} bytes; requests: ${JSON.stringify(asked)}`);
  assert.ok(loaded <= kMostBytes, `${loaded} bytes to load the page`);
  for (const [file, n] of Object.entries(asked)) assert.equal(n, file.endsWith('.gz') ? 1 : 0, file);
  await page.mouse.click(480, 200);
  await waitFor(page, () => zeb98.state().pass > 20);
  assert.equal((await state(page)).loop, 1);
  await browserAtF5(page);
  const result = await browserPictureIsNative(page);
  assert.ok(result.same, result.why);
  await shot(page, 'first-visit-browser');
  // The whole visit, the show's run included.
  const moved = host.sent();
  t.diagnostic(`the visit moved ${moved} bytes`);
  assert.ok(moved <= kMostBytes, `${moved} bytes`);
  assert.deepEqual(problems, []);
  await page.close();
});
