// The show's page in a third engine, the one every iPhone browser runs: Debian's WebKitGTK
// (its MiniBrowser under Xvfb, driven by WebKitWebDriver with selenium-webdriver). One short
// session: the start, the pacing rule, the browser's picture against the native frame, and Escape
// through to the closing text. performance.now() moves in whole milliseconds there, so the pace
// is taken over seconds.
//   node --test web/tests/webkit.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { startServer } from '../serve.mjs';
import { afterPasses, assertPaced, browserPictureIsNative, pace, paceText, passWork, findMiniBrowser, inPage, launchWebKit,
  kSoon, nativeClosingText, out, site, until } from './support.mjs';

let server;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site} (./zeb web --build-only)`);
  assert.ok(findMiniBrowser(), 'no MiniBrowser (apt-get install webkit2gtk-driver, or set ZEB_MINIBROWSER)');
  fs.mkdirSync(out, { recursive: true });
  server = await startServer({ root: site, port: 0 });
});

after(() => { if (server) server.close(); });

// The whole session in one browser; throws at the first thing that fails.
async function session(driver, t) {
  const evaluate = inPage(driver);
  const key = (name) => driver.actions().keyDown(name).keyUp(name).perform();
  const shot = async (name) => fs.writeFileSync(path.join(out, `${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
  await driver.manage().window().setRect({ width: 960, height: 720 });
  await driver.get(server.url());
  await until(evaluate, () => window.zeb98 && zeb98.state().phase === 'ready', kSoon, 'the page ready');

  // A click starts the show.
  await driver.findElement(By.id('front')).click();
  await until(evaluate, () => zeb98.state().pass > 20, kSoon, 'the show running');
  assert.equal((await evaluate(() => zeb98.state())).loop, 1);
  assert.equal(await evaluate(() => zeb98.timing().worker), true, 'the show runs in a worker');

  // The pacing rule over 10 s: one pass a slot of the show's clock, never ahead, and no slot
  // lost but to the engine. How many passes a second WebKitGTK gives is this machine's speed
  // (under Xvfb with a software renderer, on two cores, 63 to 70 seen): bench/web/pace.mjs.
  await afterPasses(driver, 100);
  const p = await pace(driver, 10000, { coarse: true });
  const audio = await evaluate(() => zeb98.audio());
  t.diagnostic(`WebKitGTK: ${paceText(p)}; sound ${audio.silent ? 'silent' : 'played'}, ` +
    `${audio.underruns} underruns; ${await passWork(driver, true)}`);
  assertPaced(p);
  await shot('webkit-title');

  // The browser's picture is the native frame of the same section and time.
  await key(Key.ESCAPE);
  await until(evaluate, () => zeb98.state().loop === 5, kSoon, 'the browser');
  await key(Key.F5);
  await until(evaluate, () => zeb98.state().scroll === 1362, kSoon, 'the F5 section');
  const picture = await browserPictureIsNative(driver);
  assert.ok(picture.same, picture.why);
  await shot('webkit-browser');

  // Escape twice ends it with the closing text.
  await key(Key.ESCAPE);
  await until(evaluate, () => zeb98.state().loop === 6 && zeb98.state().tick - zeb98.state().sceneStart > 100,
    kSoon, 'the closing scene under way');
  await key(Key.ESCAPE);
  await until(evaluate, () => zeb98.state().ended, kSoon, 'the end');
  const end = await evaluate(() => ({ text: zeb98.text(), status: zeb98.state().status }));
  assert.equal(end.status, 0);
  assert.ok(end.text.length > 0 && nativeClosingText().endsWith(end.text), `page: ${JSON.stringify(end.text)}`);
  // (No screenshot of the closing text: WebKitWebDriver's screenshot of the terminal hangs.)
}

// Should WebKitGTK's web process still die (a crash of the engine, not of the page: see
// launchWebKit), the session is run once more, and the crash is said.
const engineCrashed = (error) => error && error.name === 'NoSuchSessionError' && /crash/.test(error.message);

test('in WebKitGTK, from a click to the closing text', async (t) => {
  for (let attempt = 1; ; ++attempt) {
    const webkit = await launchWebKit();
    try {
      await session(webkit.driver, t);
      return;
    } catch (error) {
      if (!engineCrashed(error) || attempt === 2) throw error;
      t.diagnostic(`WebKitGTK's web process crashed (attempt ${attempt}); a new session`);
    } finally {
      await webkit.close();
    }
  }
});
