// The show's page in a second engine: Debian's Firefox ESR, headless, driven by puppeteer-core
// over WebDriver BiDi, with no sound output (as on a machine without a sound server), so that
// the show plays without sound on the page's clock. One short session: the start, the pace, the
// browser's picture against the native frame, and Escape through to the closing text.
// Firefox's performance.now() moves in whole milliseconds here, so pass times from it are
// coarse; the pace is measured over seconds.
//   node --test web/tests/firefox.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { assertPaced, browserAtF5, browserPictureIsNative, passWork, findFirefox, launchFirefox, nativeClosingText, newPage, out,
  pace, paceText, shot, site, state, waitFor } from './support.mjs';

let server;
let firefox;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site} (./zeb web --build-only)`);
  assert.ok(findFirefox(), 'no firefox-esr on PATH (apt-get install firefox-esr, or set ZEB_FIREFOX)');
  fs.mkdirSync(out, { recursive: true });
  server = await startServer({ root: site, port: 0 });
  // No sound output at all, whatever this machine has: Firefox's audio library gets none.
  firefox = await launchFirefox({ 'media.cubeb.force_null_context': true });
});

after(async () => {
  if (firefox) await firefox.close();
  if (server) server.close();
});

test('in Firefox without a sound output, from a click to the closing text', async (t) => {
  const { page, problems } = await newPage(firefox.browser, server.url());

  await t.test('a click starts the show, which plays without sound and says so', async () => {
    await page.mouse.click(480, 360);
    await waitFor(page, () => zeb98.state().pass > 20);
    assert.equal((await state(page)).loop, 1);
    assert.equal(await page.evaluate(() => zeb98.timing().worker), true, 'the show runs in a worker');
    const audio = await page.evaluate(() => zeb98.audio());
    assert.equal(audio.silent, true);
    const line = await page.evaluate(() => document.getElementById('soundless').textContent);
    assert.match(line, /without sound/);
    await shot(page, 'firefox-title');
  });

  await t.test('one pass a slot of the clock over 10 s: never ahead, no slot lost but to the engine', async () => {
    const p = await pace(page, 10000, { coarse: true });
    t.diagnostic(`Firefox: ${paceText(p)}; ${await passWork(page, true)}`);
    assertPaced(p);
  });

  await t.test('the browser\'s picture is the native frame of the same section and time', async () => {
    await browserAtF5(page);
    const result = await browserPictureIsNative(page);
    assert.ok(result.same, result.why);
    await shot(page, 'firefox-browser');
  });

  await t.test('Escape twice ends it with the closing text', async () => {
    await page.keyboard.press('Escape');
    await waitFor(page, () => zeb98.state().loop === 6);
    await waitFor(page, () => zeb98.state().pass > 0 && zeb98.state().tick - zeb98.state().sceneStart > 100);
    await page.keyboard.press('Escape');
    await waitFor(page, () => zeb98.state().ended);
    const end = await page.evaluate(() => ({ text: zeb98.text(), status: zeb98.state().status }));
    assert.equal(end.status, 0);
    assert.ok(end.text.length > 0 && nativeClosingText().endsWith(end.text), `page: ${JSON.stringify(end.text)}`);
    await shot(page, 'firefox-closing-text');
  });

  assert.deepEqual(problems, []);
  await page.close();
});
