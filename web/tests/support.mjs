// What the page's browser tests share: where the site and the native build are, the browsers
// (Debian's chromium and firefox-esr), the native show to compare with, and small helpers.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = path.resolve(process.env.ZEB_SITE_DIR || path.join(root, 'build-web/site'));
export const native = path.resolve(process.env.ZEB_NATIVE_BUILD || path.join(root, 'build'));
export const out = path.resolve(process.env.ZEB_WEB_TEST_OUT || path.join(root, 'build-web/browser-test'));
export const kFps = 70;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium from the setting, else the first on PATH.
export function findChromium() {
  const found = process.env.ZEB_CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome', 'chrome']);
  if (!found) throw new Error('no chromium on PATH (apt-get install chromium, or set ZEB_CHROMIUM)');
  return found;
}

// FNV-1a 64 of the RGB bytes of an RGBA picture, as zebcapture's trace hashes its frames.
export function pictureHash(rgba) {
  let hash = 0xcbf29ce484222325n;
  const mask = (1n << 64n) - 1n;
  for (let i = 0; i < rgba.length; i += 4) {
    for (let c = 0; c < 3; ++c) {
      hash ^= BigInt(rgba[i + c]);
      hash = (hash * 0x100000001b3n) & mask;
    }
  }
  return hash.toString(16).padStart(16, '0');
}

// The native show in virtual time in a scratch folder with the default files (or `files`,
// name -> bytes, null to leave one out). Returns its standard output and its trace.
export function nativeRun({ keys = '', maxFrames, files = {} }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-native-'));
  try {
    const defaults = { 'pelsark.': fs.readFileSync(path.join(native, 'pelsark.')),
                       'tovranic.xm': fs.readFileSync(path.join(native, 'tovranic.xm')) };
    for (const [name, bytes] of Object.entries({ ...defaults, ...files })) {
      if (bytes !== null) fs.writeFileSync(path.join(dir, name), bytes);
    }
    fs.writeFileSync(path.join(dir, 'keys'), keys);
    const args = ['--dir', dir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace')];
    if (maxFrames) args.push('--max-frames', String(maxFrames));
    const run = spawnSync(path.join(native, 'zebcapture'), args, { encoding: 'utf8' });
    const trace = fs.existsSync(path.join(dir, 'trace'))
      ? fs.readFileSync(path.join(dir, 'trace'), 'utf8').trim().split('\n').map((line) => {
        const [frame, tick, order, row, hash] = line.split(/\s+/);
        return { frame: Number(frame), tick: Number(tick), order: Number(order), row: Number(row), hash };
      })
      : [];
    return { stdout: run.stdout, status: run.status, trace };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A tiny XM module of its own: 64 orders of one empty 4-row pattern at speed 1 and 255 BPM, so
// that its order position runs through the show's thresholds within a second. With no channels
// its every size is right but the player refuses it.
export function fastModule(channels = 1) {
  const header = Buffer.alloc(80 + 256);
  header.write('Extended Module: ', 0, 'latin1');
  header.write('fast test module', 17, 'latin1');
  header[37] = 0x1a;
  header.write('zeb98 browser test', 38, 'latin1');
  header.writeUInt16LE(0x0104, 58);
  header.writeUInt32LE(276, 60);  // the header from here: 20 bytes of fields, the order table
  header.writeUInt16LE(64, 64);   // song length
  header.writeUInt16LE(0, 66);    // restart position
  header.writeUInt16LE(channels, 68);
  header.writeUInt16LE(1, 70);    // patterns
  header.writeUInt16LE(1, 72);    // instruments
  header.writeUInt16LE(1, 74);    // linear frequencies
  header.writeUInt16LE(1, 76);    // speed
  header.writeUInt16LE(255, 78);  // BPM
  const rows = 4;
  const pattern = Buffer.alloc(9 + rows);
  pattern.writeUInt32LE(9, 0);
  pattern[4] = 0;
  pattern.writeUInt16LE(rows, 5);
  pattern.writeUInt16LE(rows, 7);
  pattern.fill(0x80, 9);  // every row empty (a packed note with no fields)
  const instrument = Buffer.alloc(29);
  instrument.writeUInt32LE(29, 0);
  instrument.write('silence', 4, 'latin1');
  return Buffer.concat([header, pattern, instrument]);
}


// A program found on PATH, or null.
function onPath(names) {
  for (const name of names) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// Headless Chromium with a profile of its own (removed by `close`), as the machines allow it.
export async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

// Firefox from the setting (ZEB_FIREFOX), else firefox-esr or firefox on PATH, or null.
export function findFirefox() {
  return process.env.ZEB_FIREFOX || onPath(['firefox-esr', 'firefox']);
}

// Headless Firefox over WebDriver BiDi, with no sound output (`prefs` adds to its settings).
export async function launchFirefox(prefs = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-firefox-'));
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: findFirefox(), headless: true,
    userDataDir: profile, extraPrefsFirefox: { 'media.autoplay.default': 0, ...prefs } });
  return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

// A new page at 960 x 720 that keeps its page errors and console errors in `problems`.
export async function newPage(browser, url, { ready = true, before } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  await page.setViewport({ width: 960, height: 720 });
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  if (ready) await page.waitForFunction(() => window.zeb98 && zeb98.state().phase === 'ready', { timeout: 30000 });
  return { page, problems };
}

// How long a test waits for something the page is to do (a key acted on, a section reached, a
// file refused): far beyond what it takes in any of the three engines on a loaded machine of two
// cores, where the slowest of these seen took under 2 s.
export const kSoon = 30000;

export const state = (page) => page.evaluate(() => zeb98.state());
// Waits until `condition` holds in the page; fails naming it and the time waited.
export async function waitFor(page, condition, timeout = kSoon, ...args) {
  try {
    return await page.waitForFunction(condition, { timeout, polling: 50 }, ...args);
  } catch (error) {
    if (error && error.name === 'TimeoutError') {
      throw new Error(`not within ${timeout} ms: ${String(condition)}${args.length ? ` (${JSON.stringify(args)})` : ''}`);
    }
    throw error;
  }
}
export const shot = (page, name) => page.screenshot({ path: path.join(out, `${name}.png`) });
// The page's clock and the show's state read together.
export const sample = (page) => page.evaluate(() => ({ now: performance.now(), ...zeb98.state() }));

// The show's pace over `ms` from now, timed by the passes' presents on the show's own clock
// (the page hears of a pass later, and later still while its own thread is busy); `target` as
// for inPage. How many passes a second an engine gives is its speed on this machine (a
// measurement: bench/web/pace.mjs); what holds in every engine that runs the show at all is the
// pacing rule, which assertPaced checks on this:
//   passes, slots: the passes after the first one's present, and the slots of 1/70 s from that
//           present to the last one's;
//   lost: the slots without a pass of their own (slots - passes);
//   engine: the slots the engine took from the show: a pass whose task began `late` ms after
//           its slot and ran `busy` ms to its present took (late + busy) / slot slots, all but
//           one of them lost; `coarse` (an engine whose clock moves in whole milliseconds:
//           Firefox, WebKit) adds those two readings' rounding to each pass;
//   late, overran: the passes' lateness in all (ms) and the passes that outlasted their slot.
export async function pace(target, ms, options) {
  const first = await paceMark(target);
  await sleep(ms);
  return paceSince(target, first, options);
}

// Where a pace begins (paceSince ends it): the last pass the page heard of, and its present.
export const paceMark = (target) => inPage(target)(() => ({ pass: zeb98.state().pass, at: zeb98.timing(1).at[0] }));

export async function paceSince(target, first, { coarse = false } = {}) {
  const last = await inPage(target)((from) => {
    const { pass } = zeb98.state();
    const timing = zeb98.timing(pass - from);
    return { pass, late: timing.late, busy: timing.busy, at: timing.at };
  }, first.pass);
  const slotMs = 1000 / kFps;
  const rounding = coarse ? 2 : 0;
  const passes = last.pass - first.pass;
  const ms = passes > 0 ? last.at[last.at.length - 1] - first.at : 0;
  const slots = ms / slotMs;
  let engine = 0, late = 0, overran = 0;
  for (let i = 0; i < last.late.length; ++i) {
    const took = (last.late[i] + last.busy[i] + rounding) / slotMs;
    if (took > 1) { engine += took - 1; overran += 1; }
    late += last.late[i];
  }
  return { passes, slots, lost: slots - passes, engine, late, overran, seconds: ms / 1000,
           rate: ms > 0 ? (passes * 1000) / ms : 0, figures: last.late.length };
}

// What a pace says, for a test's diagnostics.
export function paceText(p) {
  return `${p.rate.toFixed(3)} passes a second over ${p.seconds.toFixed(1)} s: ${Math.max(0, p.lost).toFixed(1)} ` +
    `slots lost, the engine took ${p.engine.toFixed(1)} (its passes began ${p.late.toFixed(0)} ms late in all, ` +
    `${p.overran} of ${p.passes} outlasted their slot)`;
}

// The pacing rule: one pass a slot of the show's clock, never ahead of it (one aside for the
// clock's own rounding and one for where the first present fell in its slot), and every slot
// without a pass one the engine took (two aside for the same). A slow engine passes; a page
// that waits longer than its slot, or races, does not.
export function assertPaced(p, what = 'the show') {
  assert.ok(p.figures === p.passes, `${what}: ${p.figures} passes' figures for ${p.passes} passes`);
  assert.ok(p.passes > 0, `${what}: no pass in ${p.seconds.toFixed(1)} s`);
  assert.ok(p.passes <= p.slots + 2, `${what}: ${p.passes} passes in ${p.slots.toFixed(1)} slots: ahead of the clock`);
  assert.ok(p.lost <= p.engine + 2, `${what}: ${p.lost.toFixed(1)} slots lost, the engine took only ` +
    `${p.engine.toFixed(1)}: the page lost the rest (${paceText(p)})`);
}

// Waits until the show has made `n` more passes than now (it has seen what came before), or
// has ended; `target` as for inPage.
export async function afterPasses(target, n) {
  const evaluate = inPage(target);
  const from = await evaluate(() => zeb98.state().pass);
  await until(evaluate, (goal) => zeb98.state().pass >= goal || zeb98.state().ended, kSoon,
    `${n} passes after pass ${from}`, from + n);
}

// Runs `fn` in the page with `args` and gives its result: `target` is a puppeteer page or a
// selenium-webdriver driver.
export function inPage(target) {
  if (typeof target.executeScript === 'function') {
    return (fn, ...args) => target.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }
  return (fn, ...args) => target.evaluate(fn, ...args);
}

// Waits until `fn` (given `args`) holds in the page, polling; fails after `timeout` ms naming
// `what`.
export async function until(evaluate, fn, timeout = kSoon, what = String(fn), ...args) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await evaluate(fn, ...args)) return;
    if (Date.now() > end) throw new Error(`not within ${timeout} ms: ${what}`);
    await sleep(50);
  }
}

// The browser section's picture, once its orbit has all its dots, against the native frame of
// the same section (F5) and scene time: `same` when its hash is among them. The page must show
// the browser at F5's section; `target` as for inPage.
export async function browserPictureIsNative(target) {
  const evaluate = inPage(target);
  // Past the browser's first 500 frames its orbit has all its dots; what the picture still
  // depends on is the scene's time, which picks the native frame to compare with. Where the
  // sound's clock runs slow (a null sound device) ticks lag the passes, so the picture is taken
  // once the scene's time too is past 500 ticks, where every native frame has all the dots.
  await until(evaluate, () => zeb98.state().dots === 5000 && zeb98.state().tick - zeb98.state().sceneStart > 510, 60000);
  await sleep(100);
  const shown = await evaluate(async () => {
    const p = await zeb98.picture();
    return { data: Array.from(p.data), sceneTime: p.tick - p.sceneStart, scroll: p.scroll };
  });
  if (shown.scroll !== 1362) return { same: false, why: `scroll ${shown.scroll}` };
  // Natively: Escape at frame 10 (the browser starts at frame 11), F5 at frame 100.
  const frames = 11 + shown.sceneTime + 40;
  const run = nativeRun({ keys: 'f10 tap Escape\nf100 tap F5\n', maxFrames: frames });
  const startTick = run.trace[11].tick;
  const candidates = run.trace.filter((f) => f.frame >= 11 + 500 && Math.abs(f.tick - startTick - shown.sceneTime) <= 1);
  const hash = pictureHash(shown.data);
  return { same: candidates.some((f) => f.hash === hash), hash,
           why: `picture ${hash} at scene time ${shown.sceneTime}; native: ${candidates.map((f) => `${f.tick - startTick}:${f.hash}`).join(' ')}` };
}

// How many pixels of the last picture shown are brighter than the black a fade starts from;
// `target` as for inPage.
export const brightPixels = (target) => inPage(target)(async () => {
  const rgba = (await zeb98.picture()).data;
  let n = 0;
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] + rgba[i + 1] + rgba[i + 2] > 96) n++;
  return n;
});

// The title once its fade-in is over (400 passes): still the title, more than half its pixels
// brighter than the fade's black; a screenshot `name` of it. `page` is a puppeteer page.
export async function titleStandsLit(page, name) {
  await waitFor(page, () => zeb98.state().pass >= 400, 60000);
  assert.equal((await state(page)).loop, 1);
  const lit = await brightPixels(page);
  assert.ok(lit > 320 * 200 / 2, `only ${lit} bright pixels in the title`);
  await shot(page, name);
}

// Escape from the opening to the browser, then F5 to its section (where browserPictureIsNative
// compares); `page` is a puppeteer page.
export async function browserAtF5(page) {
  await page.keyboard.press('Escape');
  await waitFor(page, () => zeb98.state().loop === 5);
  await page.keyboard.press('F5');
  await waitFor(page, () => zeb98.state().scroll === 1362);
}

// The closing text of the default show, natively: what the page's terminal must end with.
export function nativeClosingText() {
  return nativeRun({ keys: 'f5 tap Escape\nf10 tap Escape\nf80 tap Escape\n' }).stdout;
}

// Drops files onto the page as a viewer would (name -> bytes).
export async function dropFiles(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      const binary = atob(base64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      transfer.items.add(new File([bytes], name));
    }
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, encoded);
}

// WebKitGTK's MiniBrowser (Debian's libwebkit2gtk-4.1-0), or ZEB_MINIBROWSER.
export function findMiniBrowser() {
  if (process.env.ZEB_MINIBROWSER) return process.env.ZEB_MINIBROWSER;
  for (const lib of ['/usr/lib', ...fs.readdirSync('/usr/lib').map((d) => path.join('/usr/lib', d))]) {
    for (const version of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const binary = path.join(lib, version, 'MiniBrowser');
      if (fs.existsSync(binary)) return binary;
    }
  }
  return null;
}

// Resolves with what a child writes on its descriptor 3 up to the first new line.
function firstLine(child) {
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.once('exit', (code) => reject(new Error(`${child.spawnfile} ended (${code})`)));
  });
}

// A port nobody listens on now.
async function freePort() {
  const { createServer } = await import('node:net');
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => { const { port } = probe.address(); probe.close(() => resolve(port)); });
  });
}

// WebKitGTK's MiniBrowser under a display of its own (Xvfb), driven over WebDriver by
// WebKitWebDriver with selenium-webdriver. Xvfb has no GPU to share buffers with, and WebKitGTK's
// DMA-BUF renderer there corrupts the web process's heap now and then while a canvas is drawn
// (one session in five; none in sixteen without it), so it draws without. Its sound goes to
// ALSA's null device, as a machine with a sound card but no speakers.
export async function launchWebKit() {
  const { spawn } = await import('node:child_process');
  const { Builder } = await import('selenium-webdriver');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-webkit-'));
  fs.writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const children = [xvfb];
  // Ended from outside (a test's timeout), the test process takes its display, driver and
  // browser with it rather than leave them running.
  const killAll = () => { for (const child of children) child.kill('SIGKILL'); };
  const ended = (signal) => { killAll(); process.exit(128 + (signal === 'SIGINT' ? 2 : 15)); };
  process.on('exit', killAll);
  process.once('SIGTERM', ended);
  process.once('SIGINT', ended);
  const close = async (driver) => {
    if (driver) await driver.quit().catch(() => {});
    for (const child of children.reverse()) child.kill();
    process.off('exit', killAll);
    process.off('SIGTERM', ended);
    process.off('SIGINT', ended);
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const display = `:${await firstLine(xvfb)}`;
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display, HOME: home, XDG_RUNTIME_DIR: home,
                  WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
    const webDriver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: process.env.ZEB_WEBKIT_LOG ? 'inherit' : 'ignore' });
    children.push(webDriver);
    const capabilities = { browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] } };
    let driver = null;
    for (let tries = 0; driver === null; ++tries) {
      try {
        driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
      } catch (error) {
        if (tries >= 50) throw error;
        await sleep(100);  // the driver is still starting
      }
    }
    return { driver, close: () => close(driver) };
  } catch (error) {
    await close(null);
    throw error;
  }
}

// The page's pass work as median and 99th percentile in ms, from zeb98.timing(); `coarse`
// where the engine's clock moves in whole milliseconds (Firefox, WebKit), as those figures are.
export async function passWork(target, coarse = false) {
  const times = (await inPage(target)(() => zeb98.timing().passes.slice(-2000))).sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  return `pass work over ${times.length} passes: median ${at(0.5).toFixed(2)} ms, 99th percentile ` +
    `${at(0.99).toFixed(2)} ms${coarse ? ' (coarse: the clock moves in whole milliseconds)' : ''}`;
}
