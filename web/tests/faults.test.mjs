// The page when the network or the sound output lets it down, in Debian's headless Chromium:
// a host that stalls a file, stops one half-way, cuts a connection, serves a cut or corrupted
// file whole or has no such file, for the gzipped copies the page fetches first and for the
// files as they are on a host without those copies; a host that names the copies' encoding, and
// a browser that cannot unpack them; and a sound output that never starts. Each load must end in a sentence
// that names the file and what went wrong, within a bound, without a page error and without
// ever saying 100% while a file is missing; the viewer's own file or a try again then starts
// the show. Without sound the show keeps its pacing rule on the page's clock.
//   node --test web/tests/faults.test.mjs   (after ./zeb web --build-only; needs build/ too)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startFaultyHost } from './faulty-host.mjs';
import { assertPaced, dropFiles, kFps, kSoon, launchChromium, native, newPage, out, pace, paceText, shot, site, state,
  waitFor } from './support.mjs';

const kStall = 2;  // seconds without a byte that make a file stopped (?stall=), to keep it short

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

// Every text the progress line showed, kept from the page's first moment.
function watchProgress() {
  window.zebProgressSeen = [];
  new MutationObserver(() => {
    const line = document.getElementById('progress');
    const text = line ? line.textContent : '';
    if (text && window.zebProgressSeen[window.zebProgressSeen.length - 1] !== text) window.zebProgressSeen.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const front = (page) => page.evaluate(() => ({
  phase: zeb98.state().phase,
  notice: document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent,
  progress: document.getElementById('progress').textContent,
  retry: !document.getElementById('retry').hidden,
  seen: window.zebProgressSeen,
}));

describe('loading from a host that misbehaves', { concurrency: false }, () => {
  const music = () => fs.readFileSync(path.join(native, 'tovranic.xm'));
  const pack = () => fs.readFileSync(path.join(native, 'pelsark.'));
  // What the page says of `share` of the site's file `name`, as its progress line counts.
  const kB = (name, share = 1) => `${Math.round(Math.floor(fs.statSync(path.join(site, name)).size * share) / 1e3)} kB`;
  const unpackable = (label) => new RegExp(`^${label.replace('.', '\\.')} arrived damaged or incomplete \\(its gzipped copy does not unpack, `);
  // fault, file, the sentence, how the viewer gets the show (their own file, or a try again),
  // and whether they clicked to start while it was loading (then the show starts by itself);
  // the plain files' under /plain/, where the host has no gzipped copies.
  const cases = [
    ['stall', 'tovranic.xm.gz', /^tovranic\.xm did not arrive: the server sent nothing for 2 s\./, { 'tovranic.xm': music }, true],
    ['halt', 'tovranic.xm.gz', new RegExp(`^tovranic\\.xm stopped arriving: nothing more came for 2 s after ${kB('tovranic.xm.gz', 0.88)} of ${kB('tovranic.xm.gz')}\\.`), { 'tovranic.xm': music }, false],
    ['cut', 'zebweb.wasm.gz', /^zebweb\.wasm was cut short: the connection broke after [\d.]+ kB of [\d.]+ kB\./, 'retry', true],
    ['short', 'zebweb.wasm.gz', unpackable('zebweb.wasm'), 'retry', false],
    ['flip', 'zebweb.js.gz', unpackable('zebweb.js'), 'retry', false],
    ['flip', 'pelsark.pack.gz', unpackable('pelsark.pack'), { 'my.pack': pack }, false],
    ['stall', 'tovranic.xm', /^tovranic\.xm did not arrive: the server sent nothing for 2 s\./, { 'tovranic.xm': music }, true, 'plain'],
    ['halt', 'tovranic.xm', /^tovranic\.xm stopped arriving: nothing more came for 2 s after 483 kB of 549 kB\./, { 'tovranic.xm': music }, false, 'plain'],
    ['cut', 'zebweb.wasm', /^zebweb\.wasm was cut short: the connection broke after [\d.]+ MB of [\d.]+ MB\./, 'retry', true, 'plain'],
    ['short', 'zebweb.wasm', /^zebweb\.wasm arrived damaged or incomplete \(it ends in the middle of a section/, 'retry', false, 'plain'],
    ['missing', 'zebweb.wasm', /^zebweb\.wasm was not found on the server \(HTTP 404\)\./, 'retry', false, 'plain'],
    ['missing', 'pelsark.pack', /^pelsark\.pack was not found on the server \(HTTP 404\)\. Give the file yourself/, { 'my.pack': pack }, false, 'plain'],
  ];
  for (const [fault, name, said, remedy, clickFirst, flavour = ''] of cases) {
    test(`${flavour ? `${flavour} ` : ''}${name}: ${fault}`, async () => {
      const { page, problems } = await newPage(chromium.browser, `${host.url(fault, name, flavour)}?stall=${kStall}`,
        { ready: false, before: watchProgress });
      if (clickFirst) {
        await waitFor(page, () => window.zeb98);
        await page.mouse.click(480, 200);
      }
      // The page's own bound is the stall's 2 s; the wait's only tells a page that never says.
      await waitFor(page, () => window.zeb98 && document.getElementById('notice').hidden === false, kStall * 1000 + kSoon);
      const told = await front(page);
      assert.match(told.notice, said);
      assert.doesNotMatch(told.notice, /this browser/i);
      assert.equal(told.progress, '', 'the progress line gives way to the sentence');
      assert.equal(told.retry, told.phase === 'failed');
      // Until the sentence a file was missing all along: no 100%.
      assert.ok(!told.seen.some((text) => /100%/.test(text)), `progress: ${told.seen.join(' | ')}`);
      await shot(page, `load-${fault}-${name}`);

      if (remedy === 'retry') {
        await page.click('#retry');
        assert.equal((await front(page)).notice, '');
      } else {
        await dropFiles(page, Object.fromEntries(Object.entries(remedy).map(([file, bytes]) => [file, bytes()])));
      }
      await waitFor(page, () => ['ready', 'running'].includes(zeb98.state().phase));
      if (clickFirst) assert.equal((await state(page)).phase, 'running', 'the start asked for while loading');
      else await page.mouse.click(480, 200);
      await waitFor(page, () => zeb98.state().pass > 20);
      const s = await state(page);
      assert.equal(s.loop, 1);
      assert.equal(s.ended, false);
      if (remedy === 'retry') assert.equal(host.requests(fault, name, flavour), 2);
      assert.deepEqual(problems.filter((p) => p.startsWith('page error')), []);
      await page.close();
    });
  }

  // Where the gzipped copies are not to be had, or come unpacked already, the page still
  // starts, with no sentence: the host, the browser's gzip (a browser without its own), which
  // copies of the program it asks for.
  const ways = [
    ['a host without the gzipped copies', 'plain', null, { 'zebweb.wasm.gz': 1, 'zebweb.wasm': 1 }],
    ['a host that names the copies\' encoding', 'encoded', null, { 'zebweb.wasm.gz': 1, 'zebweb.wasm': 0 }],
    ['a browser that cannot unpack gzip', '', () => { delete window.DecompressionStream; },
     { 'zebweb.wasm.gz': 0, 'zebweb.wasm': 1 }],
  ];
  for (const [what, flavour, hook, asked] of ways) {
    test(what, async () => {
      const counted = () => Object.fromEntries(Object.keys(asked).map((file) => [file, host.requests('ok', file, flavour)]));
      const from = counted();
      const { page, problems } = await newPage(chromium.browser, host.url('ok', '', flavour), { before: hook || undefined });
      assert.equal((await front(page)).notice, '');
      const now = counted();
      assert.deepEqual(Object.fromEntries(Object.keys(asked).map((file) => [file, now[file] - from[file]])), asked);
      await page.mouse.click(480, 200);
      await waitFor(page, () => zeb98.state().pass > 20);
      assert.equal((await state(page)).loop, 1);
      assert.deepEqual(problems.filter((p) => p.startsWith('page error')), []);
      await page.close();
    });
  }

  test('a slow host that keeps sending is waited for, however long it takes', async () => {
    // zeb-audio.js (its gzipped copy) in ten parts 400 ms apart: twice the stall of 2 s in all, yet never stopped
    // (each gap a fifth of the stall, so that a loaded machine's late timer is no stall).
    const { page, problems } = await newPage(chromium.browser, `${host.url('slow', 'zeb-audio.js.gz')}?stall=2`,
      { before: watchProgress });
    const told = await front(page);
    assert.equal(told.phase, 'ready');
    assert.equal(told.notice, '');
    assert.ok(told.seen.length > 0 && !told.seen.some((text) => /100%/.test(text)), told.seen.join(' | '));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a sound output that never starts', () => {
  test('the show plays without sound at its pace, and says so', async (t) => {
    // As Firefox without a sound server: the context stays suspended and resume() never settles.
    const { page, problems } = await newPage(chromium.browser, host.url('ok'), {
      before: () => { AudioContext.prototype.resume = () => new Promise(() => {}); },
    });
    await page.mouse.click(480, 360);
    await waitFor(page, () => zeb98.state().pass > 20);
    const audio = await page.evaluate(() => zeb98.audio());
    assert.equal(audio.silent, true);
    const line = await page.evaluate(() => {
      const element = document.getElementById('soundless');
      return { hidden: element.hidden, text: element.textContent, opacity: getComputedStyle(element).opacity };
    });
    assert.equal(line.hidden, false);
    assert.match(line.text, /without sound/);
    await shot(page, 'silent');
    const p = await pace(page, 3000);
    t.diagnostic(paceText(p));
    assertPaced(p);
    // The frame clock follows the silent stream, which follows the page's clock.
    const s = await state(page);
    const played = (await page.evaluate(() => zeb98.audio())).played;
    assert.ok(Math.abs(s.tick - (played / 48000) * kFps) <= 10, `tick ${s.tick}, ${played} frames heard`);
    await page.keyboard.press('Escape');
    await waitFor(page, () => zeb98.state().loop === 5);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
