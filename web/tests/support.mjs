// What the page's browser tests share: where the site and the native build are, the browsers
// (Debian's chromium and firefox-esr), the native show to compare with, and small helpers.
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

export const state = (page) => page.evaluate(() => zeb98.state());
export const waitFor = (page, condition, timeout = 30000, ...args) =>
  page.waitForFunction(condition, { timeout, polling: 50 }, ...args);
export const shot = (page, name) => page.screenshot({ path: path.join(out, `${name}.png`) });
// The page's clock and the show's state read together.
export const sample = (page) => page.evaluate(() => ({ now: performance.now(), ...zeb98.state() }));

// Passes a second over `ms` from now.
export async function passRate(page, ms) {
  const first = await sample(page);
  await sleep(ms);
  const last = await sample(page);
  return ((last.pass - first.pass) * 1000) / (last.now - first.now);
}

// The browser section's picture, once its orbit has all its dots, against the native frame of
// the same section (F5) and scene time: true when its hash is among them. The page must show
// the browser at F5's section.
export async function browserPictureIsNative(page) {
  // Past the browser's first 500 frames its orbit has all its dots; what the picture still
  // depends on is the scene's time, which picks the native frame to compare with.
  await waitFor(page, () => zeb98.state().dots === 5000, 15000);
  await sleep(100);
  const shown = await page.evaluate(() => {
    const p = zeb98.picture();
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
