// The show's page on a phone, in Debian's headless Chromium with a phone's emulation (upright
// and sideways): a tap starts it, the show's keys are on the screen beside or below the picture
// and work as the keyboard's, a finger drags the text with it, the screen is kept on while the
// show runs, and the on-screen Escape leads to the native closing text. With a mouse and no
// touch there are no on-screen keys; without element fullscreen there is no fullscreen button.
//   node --test web/tests/phone.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { KnownDevices } from 'puppeteer-core';

import { startServer } from '../serve.mjs';
import { afterPasses, launchChromium, nativeClosingText, newPage, out, shot, site, state, waitFor } from './support.mjs';

let server;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site} (./zeb web --build-only)`);
  fs.mkdirSync(out, { recursive: true });
  server = await startServer({ root: site, port: 0 });
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
});

// A screen wake lock that notes what the page asks of it (headless Chromium grants none).
function recordWakeLock() {
  window.zebWakeLog = [];
  const wakeLock = {
    request: async (type) => {
      window.zebWakeLog.push(`request ${type}`);
      const lock = { released: false, addEventListener() {},
                     release: async () => { lock.released = true; window.zebWakeLog.push('release'); } };
      return lock;
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => wakeLock });
}

async function openPhone(device, before) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.emulate(KnownDevices[device]);
  await page.evaluateOnNewDocument(before);
  await page.goto(server.url());
  await waitFor(page, () => window.zeb98 && zeb98.state().phase === 'ready');
  return { page, problems };
}

// The on-screen keys (name, rectangle, shown) and the picture's rectangle.
const layout = (page) => page.evaluate(() => {
  const box = (element) => { const r = element.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
  const keys = [...document.querySelectorAll('#keys button[data-code]')].map((button) => ({
    name: button.getAttribute('aria-label'), ...box(button),
    shown: getComputedStyle(button).display !== 'none' && button.offsetParent !== null,
  }));
  return { keys, picture: box(document.getElementById('picture')), width: innerWidth, height: innerHeight,
           fullscreen: getComputedStyle(document.getElementById('fullscreen')).display !== 'none' };
});

async function tapKey(page, name) {
  const key = (await layout(page)).keys.find((k) => k.name === name);
  assert.ok(key && key.shown, `no on-screen ${name}`);
  await page.touchscreen.tap(key.x + key.width / 2, key.y + key.height / 2);
}

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('on a phone', { concurrency: false }, () => {
  for (const [device, upright] of [['Pixel 5', true], ['Pixel 5 landscape', false]]) {
    test(upright ? 'upright' : 'sideways', async (t) => {
      const { page, problems } = await openPhone(device, recordWakeLock);
      const name = upright ? 'upright' : 'sideways';

      await t.test('the front page speaks of taps, and a tap starts the show', async () => {
        const words = await page.evaluate(() => document.getElementById('front').innerText);
        assert.match(words, /tap to start/);
        assert.doesNotMatch(words, /click|drop/i);
        assert.match(words, /choose files/);
        const { width, height } = page.viewport();
        await page.touchscreen.tap(width / 2, height / 3);
        await waitFor(page, () => zeb98.state().pass > 20);
        assert.equal((await state(page)).loop, 1);
        assert.deepEqual(await page.evaluate(() => window.zebWakeLog), ['request screen']);
      });

      await t.test('the show\'s keys are on the screen, large enough, and never on the picture', async () => {
        const { keys, picture, width, height, fullscreen } = await layout(page);
        assert.ok(fullscreen, 'no fullscreen button where the browser has element fullscreen');
        assert.deepEqual(keys.map((k) => k.name), ['Escape', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8',
          'Home', 'Page Up', 'Page Down', 'End']);
        for (const key of keys) {
          assert.ok(key.shown, `${key.name} hidden`);
          assert.ok(key.width >= 44 && key.height >= 44, `${key.name}: ${key.width} x ${key.height}`);
          assert.ok(key.x >= 0 && key.y >= 0 && key.x + key.width <= width && key.y + key.height <= height,
            `${key.name} outside the viewport`);
          assert.ok(!overlaps(key, picture), `${key.name} on the picture`);
          if (upright) assert.ok(key.y >= picture.y + picture.height, `${key.name} not below the picture`);
        }
        // The picture keeps its 4:3 and takes the room left.
        assert.ok(Math.abs(picture.width / picture.height - 4 / 3) < 0.01);
        assert.ok(picture.width >= (upright ? 0.85 * width : 0.5 * width), `picture ${picture.width} wide`);
        await waitFor(page, () => zeb98.state().pass > 400);
        await shot(page, `phone-${name}-title`);
      });

      await t.test('the on-screen Escape and F3 act as the keys do', async () => {
        await tapKey(page, 'Escape');
        await waitFor(page, () => zeb98.state().loop === 5);
        await tapKey(page, 'F3');
        await waitFor(page, () => zeb98.state().scroll === 738);
      });

      await t.test('a finger dragged up brings up what follows, with the finger', async () => {
        const { picture } = await layout(page);
        const x = picture.x + picture.width / 2;
        const y = picture.y + picture.height * 0.8;
        const drag = 60;
        await page.touchscreen.touchStart(x, y);
        for (let moved = 10; moved <= drag; moved += 10) await page.touchscreen.touchMove(x, y - moved);
        await page.touchscreen.touchEnd();
        await afterPasses(page, 10);  // the drag's last move, read by a pass
        const rows = (await state(page)).scroll - 738;
        // A row of the text is a line of the picture: the finger's 60 pixels in picture lines,
        // less what each pass's halving into rows drops (at most a row a move).
        const lines = (drag * 200) / picture.height;
        t.diagnostic(`${name}: a drag of ${drag} pixels up scrolled ${rows} rows on (${lines.toFixed(1)} picture lines)`);
        assert.ok(rows > 0 && rows <= lines + 1 && rows >= lines - 7, `${rows} rows for ${lines.toFixed(1)} lines`);
        await shot(page, `phone-${name}-browser`);
      });

      await t.test('the on-screen Escape leads through the closing scene to the closing text', async () => {
        for (let taps = 0; taps < 12 && !(await state(page)).ended; ++taps) {
          await tapKey(page, 'Escape');
          await afterPasses(page, 40);  // seen by the show, and a scene set up after it
        }
        await waitFor(page, () => zeb98.state().ended);
        const end = await page.evaluate(() => ({ text: zeb98.text(), status: zeb98.state().status,
                                                 log: window.zebWakeLog }));
        assert.equal(end.status, 0);
        assert.ok(end.text.length > 0 && nativeClosingText().endsWith(end.text), `page: ${JSON.stringify(end.text)}`);
        assert.deepEqual(end.log, ['request screen', 'release']);
        assert.ok((await layout(page)).keys.every((k) => !k.shown), 'keys left on the closing text');
        await shot(page, `phone-${name}-closing-text`);
      });

      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('without element fullscreen (as the iPhone\'s Safari) there is no fullscreen button', async () => {
    const { page, problems } = await openPhone('iPhone 13', () => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { configurable: true, get: () => false });
      delete Element.prototype.requestFullscreen;
    });
    await page.touchscreen.tap(150, 300);
    await waitFor(page, () => zeb98.state().pass > 10);
    const shown = await page.evaluate(() => getComputedStyle(document.getElementById('fullscreen')).display);
    assert.equal(shown, 'none');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

test('with a mouse and no touch no on-screen key shows', async () => {
  const { page, problems } = await newPage(chromium.browser, server.url());
  await page.mouse.click(480, 360);
  await waitFor(page, () => zeb98.state().pass > 10);
  const { keys, picture } = await layout(page);
  assert.ok(keys.every((k) => !k.shown));
  assert.deepEqual(picture, { x: 80, y: 60, width: 800, height: 600 });
  assert.deepEqual(problems, []);
  await page.close();
});
