// The show's page in Debian's headless Chromium, driven by puppeteer-core: served by the plain
// static server at the root and under a sub-path, started by a click and by a key, watched
// through the title, the ring, the browser and the closing scene, with its keys, pacing rule and
// sound checked live (also after a stall), its pictures and texts compared with the native
// zebcapture's, its fatal errors and the viewer's own files. A touch screen is phone.test.mjs's.
// How fast the engine runs it is this machine's speed, reported, never asserted
// (bench/web/pace.mjs measures it).
// Screenshots go to ZEB_WEB_TEST_OUT (default build-web/browser-test).
//   node --test web/tests/page.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { afterPasses, assertPaced, browserPictureIsNative, dropFiles, fastModule, kSoon, launchChromium, native,
  nativeClosingText, nativeRun, newPage, out, pace, paceMark, paceSince, paceText, sample, shot, site, sleep, state,
  titleStandsLit, waitFor } from './support.mjs';

let server;
let extra;  // further files the tests serve, under /extra/
let browser;
let chromium;

const openPage = (url) => newPage(browser, url);

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site} (./zeb web --build-only)`);
  assert.ok(fs.existsSync(path.join(native, 'zebcapture')), `no native build in ${native}`);
  fs.mkdirSync(out, { recursive: true });
  extra = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-extra-'));
  server = await startServer({ root: site, port: 0, mounts: ['/', '/zeb98/', ['/extra/', extra]] });
  chromium = await launchChromium();
  browser = chromium.browser;
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
  if (extra) fs.rmSync(extra, { recursive: true, force: true });
});

describe('the show in a browser', { concurrency: false }, () => {
  test('under a sub-path, from a click to the closing text', async (t) => {
    const { page, problems } = await openPage(server.url('/zeb98/'));

    await t.test('the front page names the production and asks for a start', async () => {
      const front = await page.evaluate(() => document.getElementById('front').innerText);
      assert.match(front, /ZEB '98/);
      assert.match(front, /click or press a key to start/);
      await shot(page, 'front');
    });

    let start, startWall;
    await t.test('a click starts the show with its title', async () => {
      await page.mouse.click(480, 360);
      await waitFor(page, () => zeb98.state().pass > 20);
      start = await paceMark(page);
      startWall = Date.now();
      const s = await state(page);
      assert.equal(s.loop, 1);
      assert.equal(await page.evaluate(() => zeb98.timing().worker), true, 'the show runs in a worker');
      assert.equal(s.ended, false);
      const layout = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      });
      // 960 x 720: three window lines a picture line, 4:3, centred.
      assert.deepEqual(layout, { x: 80, y: 60, width: 800, height: 600 });
      // The title fades in over its first few seconds; the shot is taken once it stands whole,
      // and the picture must then hold more than the black of the fade's start.
      await titleStandsLit(page, 'title');
    });

    await t.test('the ring scene follows the title', async () => {
      await waitFor(page, () => zeb98.state().loop === 2, 90000);
      await sleep(3000);  // past its fade-in
      assert.equal((await state(page)).loop, 2);
      await shot(page, 'ring');
    });

    await t.test('one pass a slot of the clock over 30 s: never ahead, no slot lost but to the engine', async () => {
      const wait = startWall + 30500 - Date.now();
      if (wait > 0) await sleep(wait);
      const p = await paceSince(page, start);
      t.diagnostic(paceText(p));
      assertPaced(p);
    });

    await t.test('Escape goes to the browser', async () => {
      await page.keyboard.press('Escape');
      await waitFor(page, () => zeb98.state().loop === 5);
    });

    await t.test('a held ArrowDown scrolls 4 rows a pass (280 rows a second at the pace)', async () => {
      await page.keyboard.press('F3');
      await waitFor(page, () => zeb98.state().scroll === 738);
      await page.keyboard.down('ArrowDown');
      await waitFor(page, () => zeb98.state().scroll > 738);
      const first = await sample(page);
      await sleep(3000);
      const last = await sample(page);
      await page.keyboard.up('ArrowDown');
      const passes = last.pass - first.pass;
      t.diagnostic(`${last.scroll - first.scroll} rows in ${passes} passes: ` +
        `${(((last.scroll - first.scroll) * 1000) / (last.now - first.now)).toFixed(1)} rows a second`);
      assert.ok(passes > 0);
      assert.equal(last.scroll - first.scroll, 4 * passes);
    });

    await t.test('a quick F3 tap changes the section, F5 does not reload the page', async () => {
      await page.evaluate(() => { window.zebSameDocument = true; });
      await page.keyboard.press('F3');
      await waitFor(page, () => zeb98.state().scroll === 738);
      await page.keyboard.press('F5');
      await waitFor(page, () => zeb98.state().scroll === 1362);
      await sleep(500);
      assert.equal(await page.evaluate(() => window.zebSameDocument), true);
      assert.equal((await state(page)).loop, 5);
      await shot(page, 'browser');
    });

    await t.test('the browser keeps its own keys (F12, Alt+Left); the show keeps its keys from it', async () => {
      // Whether the page kept each key from the browser, seen after the page's own listener.
      await page.evaluate(() => {
        window.zebKept = {};
        document.addEventListener('keydown', (event) => {
          window.zebKept[(event.altKey ? 'Alt+' : '') + event.code] = event.defaultPrevented;
        });
      });
      await page.keyboard.press('F12');
      await page.keyboard.down('Alt');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.up('Alt');
      await page.keyboard.press('F5');
      await waitFor(page, () => zeb98.state().scroll === 1362);
      const kept = await page.evaluate(() => window.zebKept);
      assert.deepEqual(kept, { F12: false, 'Alt+AltLeft': false, 'Alt+ArrowLeft': false, F5: true });
    });

    await t.test('the browser\'s picture is the native frame of the same section and time', async () => {
      const result = await browserPictureIsNative(page);
      assert.ok(result.same, result.why);
    });

    await t.test('the wheel and the mouse scroll the browser', async () => {
      const from = (await state(page)).scroll;
      // Three notches towards the viewer: 72 mickeys, which the browser halves into rows.
      await page.mouse.move(480, 360);
      await page.mouse.wheel({ deltaY: 300 });
      await waitFor(page, (rows) => zeb98.state().scroll === rows, kSoon, from + 36);
      // 60 window pixels up over a picture 600 high: 20 mickeys. Each pass halves what it read
      // rounding down (an arithmetic shift), so six moves make 10 to 13 rows up.
      await page.mouse.move(480, 300, { steps: 6 });
      await afterPasses(page, 10);  // the page's last move, read by a pass
      const up = from + 36 - (await state(page)).scroll;
      assert.ok(up >= 10 && up <= 13, `${up} rows up`);
    });

    await t.test('the picture follows the window\'s size and goes fullscreen with F11', async () => {
      const rect = () => page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return [r.x, r.y, r.width, r.height];
      });
      await page.setViewport({ width: 1280, height: 1024 });
      await waitFor(page, () => document.getElementById('picture').getBoundingClientRect().width !== 800);
      // Five lines a picture line would be 1333 wide: four, 1067 x 800, centred.
      assert.deepEqual(await rect(), [106, 112, 1067, 800]);
      await page.setViewport({ width: 300, height: 150 });
      await waitFor(page, () => document.getElementById('picture').getBoundingClientRect().height !== 800);
      // Too low for a whole factor: the largest 4:3 rectangle, 200 x 150.
      assert.deepEqual(await rect(), [50, 0, 200, 150]);
      await page.setViewport({ width: 960, height: 720 });
      await page.keyboard.press('F11');
      await waitFor(page, () => document.fullscreenElement !== null);
      await page.keyboard.press('F11');
      await waitFor(page, () => document.fullscreenElement === null);
      assert.equal((await state(page)).loop, 5);
    });

    await t.test('Escape fades to the closing scene, which ends by itself with the closing text', async () => {
      await page.keyboard.press('Escape');
      await waitFor(page, () => zeb98.state().loop === 6);
      await sleep(1500);
      await shot(page, 'closing');
      await waitFor(page, () => zeb98.state().ended, 90000);
      const end = await page.evaluate(() => ({
        text: zeb98.text(), status: zeb98.state().status, audio: zeb98.audio(),
        shown: document.getElementById('terminal').textContent,
        style: (() => {
          const s = getComputedStyle(document.getElementById('terminal'));
          return { color: s.color, background: s.backgroundColor, font: s.fontFamily, display: s.display };
        })(),
        canvas: getComputedStyle(document.getElementById('picture')).display,
        again: getComputedStyle(document.getElementById('again')).display,
      }));
      const closing = nativeClosingText();
      assert.equal(end.status, 0);
      assert.ok(end.text.length > 0 && closing.endsWith(end.text), `page: ${JSON.stringify(end.text)}`);
      assert.match(end.text, /^ZEB '98  --  11\/13 april 1998\n─{29}\n/);
      assert.equal(end.shown, end.text);
      assert.equal(end.style.color, 'rgb(170, 170, 170)');
      assert.equal(end.style.background, 'rgb(0, 0, 0)');
      assert.match(end.style.font, /monospace/);
      assert.equal(end.canvas, 'none');
      assert.notEqual(end.again, 'none');
      t.diagnostic(`underruns over the whole show: ${end.audio.underruns} (${end.audio.missing} frames of silence)`);
      await shot(page, 'closing-text');
    });

    assert.deepEqual(problems, []);
    await page.close();
  });

  test('without a worker for the show and without an AudioWorklet: on the page\'s thread, a ScriptProcessor output', async (t) => {
    // What a browser without OffscreenCanvas in workers or without AudioWorklet gets.
    const { page, problems } = await openPage(server.url('/?worker=0&noworklet'));
    await page.mouse.click(480, 360);
    await waitFor(page, () => zeb98.state().pass > 70);
    assert.equal(await page.evaluate(() => zeb98.timing(0).worker), false);
    const p = await pace(page, 3000);
    const audio = await page.evaluate(() => zeb98.audio());
    t.diagnostic(paceText(p));
    assertPaced(p);
    assert.equal(audio.silent, false);
    assert.ok(audio.played > 3 * audio.rate, `${audio.played} frames played`);
    await page.keyboard.press('Escape');
    await waitFor(page, () => zeb98.state().loop === 5);
    const lit = await page.evaluate(async () => (await zeb98.picture()).data.some((v, i) => i % 4 !== 3 && v > 0));
    assert.ok(lit, 'the browser section is on the canvas');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('at the root: a key starts it, a stall, three Escapes end it, it plays again, a dropped module plays', async (t) => {
    const { page, problems } = await openPage(server.url('/'));

    await t.test('a key starts the show', async () => {
      await page.keyboard.press('Space');
      await waitFor(page, () => zeb98.state().pass > 70);
      assert.equal((await state(page)).loop, 1);
    });

    await t.test('after a stall the show goes on from the current slot, its clock with the sound', async () => {
      // The frame clock follows the stream the output has played: ticks minus played seconds
      // at 70 a second stay near 0 across a stall of the show's thread in which the sound ran dry.
      const lag = (x) => x.tick - (x.played / x.rate) * 70.0019;
      const read = () => page.evaluate(() => ({ now: performance.now(), ...zeb98.state(), ...zeb98.audio() }));
      const before = await read();
      await page.evaluate(() => zeb98.holdShow(1000));
      // Over once a pass has begun about a second late.
      await waitFor(page, () => zeb98.timing(100).late.some((ms) => ms >= 800));
      const resumed = await read();
      const mark = await paceMark(page);
      await sleep(1000);
      const p = await paceSince(page, mark);
      const later = await read();
      t.diagnostic(`after the stall: ${paceText(p)}; clock minus sound ${lag(before).toFixed(1)}, ` +
        `${lag(resumed).toFixed(1)}, ${lag(later).toFixed(1)} ticks; ${later.underruns - before.underruns} underruns`);
      // On from the current slot: not racing through the stall's slots afterwards.
      assertPaced(p, 'after the stall');
      for (const x of [before, resumed, later]) assert.ok(Math.abs(lag(x)) <= 10, `${lag(x)} ticks`);
      assert.ok(later.underruns > before.underruns, 'the stall of the show\'s thread let the sound run dry');
    });

    await t.test('the page\'s own thread held busy does not hold the show', async () => {
      // Held by the page's 500 ms, the show's next pass would begin about that late; on the
      // show's own thread no pass begins even a fifth as late (on a loaded machine of two
      // cores the latest seen, over six runs, was 1 ms).
      const before = await sample(page);
      await page.evaluate(() => { const until = performance.now() + 500; while (performance.now() < until) { /* busy */ } });
      await afterPasses(page, 70);  // past the busy time, whose passes' news the page has heard
      const late = await page.evaluate((from) => zeb98.timing(zeb98.state().pass - from).late, before.pass);
      const latest = Math.max(...late);
      t.diagnostic(`the latest of ${late.length} passes began ${latest.toFixed(1)} ms after its slot`);
      assert.ok(latest < 100, `a pass began ${latest} ms late while the page's thread was busy for 500 ms`);
    });

    await t.test('Escape, Escape, Escape give the closing text', async () => {
      // Each Escape once the show has seen the last one come and go (a few passes on).
      await page.keyboard.press('Escape');
      await waitFor(page, () => zeb98.state().loop === 5);
      await afterPasses(page, 10);
      await page.keyboard.press('Escape');
      await waitFor(page, () => zeb98.state().loop === 6);
      await afterPasses(page, 10);
      await page.keyboard.press('Escape');
      await waitFor(page, () => zeb98.state().ended);
      const text = await page.evaluate(() => zeb98.text());
      assert.match(text, /please send back PREINVIT\.TXT\nas soon as possible!\n$/);
      assert.equal((await state(page)).status, 0);
    });

    await t.test('"Watch it again" starts it anew', async () => {
      await page.click('#again');
      await waitFor(page, () => !zeb98.state().ended && zeb98.state().pass > 10);
      const s = await state(page);
      assert.equal(s.loop, 1);
      assert.ok(s.tick < 100, `tick ${s.tick}`);
    });

    await t.test('a module dropped onto the page is played', async () => {
      await dropFiles(page, { 'fast.xm': fastModule() });
      // Its orders run past the opening's thresholds in well under a second: the browser comes
      // at once, where the default music would still be at its title.
      await waitFor(page, () => zeb98.state().loop === 5);
      const s = await state(page);
      assert.ok(s.tick < 200, `tick ${s.tick}`);
      assert.ok(s.order >= 8, `order ${s.order}`);
    });

    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a browser without WebAssembly or Web Audio is told so', async (t) => {
    for (const [missing, said] of [['WebAssembly', /WebAssembly/], ['AudioContext', /Web Audio/]]) {
      await t.test(`without ${missing}`, async () => {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument((name) => {
          delete window[name];
          delete window.webkitAudioContext;
        }, missing);
        await page.goto(server.url('/'));
        await waitFor(page, () => zeb98.state().phase === 'failed');
        const notice = await page.evaluate(() => {
          const element = document.getElementById('notice');
          return { text: element.textContent, hidden: element.hidden };
        });
        assert.equal(notice.hidden, false);
        assert.match(notice.text, said);
        await page.close();
      });
    }
  });

  test('damaged and missing files end with the show\'s own message', async (t) => {
    const pack = fs.readFileSync(path.join(native, 'pelsark.'));
    const damaged = pack.subarray(0, 500000);
    fs.writeFileSync(path.join(extra, 'damaged.pack'), damaged);
    fs.writeFileSync(path.join(extra, 'short.xm'), fs.readFileSync(path.join(native, 'tovranic.xm')).subarray(0, 3000));
    fs.writeFileSync(path.join(extra, 'refused.xm'), fastModule(0));
    {
      const cases = [
        ['a damaged pack', '?pack=extra/damaged.pack', { 'pelsark.': damaged }],
        ['a missing pack', '?pack=nothing.pack', { 'pelsark.': null }],
        ['a damaged module', `?music=${encodeURIComponent(server.url('/extra/') + 'short.xm')}`,
          { 'tovranic.xm': fs.readFileSync(path.join(extra, 'short.xm')) }],
        ['a module the player refuses', '?music=extra/refused.xm', { 'tovranic.xm': fastModule(0) }],
      ];
      for (const [name, query, files] of cases) {
        await t.test(name, async () => {
          const { page } = await openPage(server.url('/') + query);
          await page.mouse.click(480, 360);
          await waitFor(page, () => zeb98.state().ended);
          const end = await page.evaluate(() => ({
            text: document.getElementById('terminal').textContent,
            status: zeb98.state().status,
            canvas: getComputedStyle(document.getElementById('picture')).display,
          }));
          const expected = nativeRun({ files, maxFrames: 10 }).stdout;
          // The page's terminal shows what the show printed after its switch to text mode.
          const message = end.text.replace(/\n?could not fetch [^\n]*\n/g, '');
          assert.ok(message.trim().length > 0);
          assert.ok(expected.endsWith(message), `page: ${JSON.stringify(end.text)} native: ${JSON.stringify(expected)}`);
          assert.equal(end.status, 1);
          assert.equal(end.canvas, 'none');
          await shot(page, name.replaceAll(' ', '-'));
          await page.close();
        });
      }
    }
  });
});

