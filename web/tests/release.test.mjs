// The release's web zip as a host gets it: the folder tools/release/check.sh unpacked it to
// (ZEB_SITE_DIR), served under a sub-path by the plain static server, in Debian's headless
// Chromium: the page names the show and the release's version (ZEB_RELEASE_VERSION), a click
// starts it with its title, and the browser's text window is the native frame.
//   ZEB_SITE_DIR=DIR ZEB_RELEASE_VERSION=V node --test web/tests/release.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { browserAtF5, browserPictureIsNative, launchChromium, newPage, out, shot, site, titleStandsLit } from './support.mjs';

let server;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}`);
  assert.ok(process.env.ZEB_RELEASE_VERSION, 'ZEB_RELEASE_VERSION names the release');
  fs.mkdirSync(out, { recursive: true });
  server = await startServer({ root: site, port: 0, mounts: ['/zeb98/'] });
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
});

test('the unpacked web zip under a sub-path', async (t) => {
  const { page, problems } = await newPage(chromium.browser, server.url('/zeb98/'));

  await t.test('the page names the show and its version', async () => {
    assert.equal(await page.title(), "ZEB '98 invitation");
    assert.match(await page.evaluate(() => document.getElementById('front').innerText), /ZEB '98/);
    assert.equal(await page.evaluate(() => zeb98.version), process.env.ZEB_RELEASE_VERSION);
  });

  await t.test('a click starts the show with its title', async () => {
    await page.mouse.click(480, 360);
    // Past the title's fade-in the picture is more than the black it starts from.
    await titleStandsLit(page, 'release-title');
  });

  await t.test('the browser\'s text window is the native frame of the same section and time', async () => {
    await browserAtF5(page);
    const result = await browserPictureIsNative(page);
    assert.ok(result.same, result.why);
    await shot(page, 'release-browser');
  });

  assert.deepEqual(problems, []);
});
