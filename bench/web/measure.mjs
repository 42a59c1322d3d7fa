// The web page's figures, measured in Debian's headless Chromium (not a test: it reports):
//   - the site's size as sent with gzip (each file at level 9);
//   - the time from the start (the click) to the first picture, over three starts;
//   - the 99th percentile of one pass's work (the show's pass, its picture put on the canvas);
//   - the page's share of one core over 60 s of the show (the renderer process, and all of
//     Chromium's processes), from /proc.
//   node bench/web/measure.mjs [SITE_DIR]   (default build-web/site; puppeteer-core from web/tests)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const require = createRequire(path.join(root, 'web/tests/package.json'));
const { default: puppeteer } = await import(pathToFileURL(require.resolve('puppeteer-core')).href);
const { startServer } = await import(pathToFileURL(path.join(root, 'web/serve.mjs')).href);
const { cpuTicks } = await import(pathToFileURL(path.join(here, 'cpu.mjs')).href);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values, p) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

function chromium() {
  if (process.env.ZEB_CHROMIUM) return process.env.ZEB_CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' });
  if (found.status !== 0) throw new Error('no chromium on PATH (or set ZEB_CHROMIUM)');
  return found.stdout.trim();
}

const files = fs.readdirSync(site).filter((name) => fs.statSync(path.join(site, name)).isFile());
let raw = 0, gzipped = 0;
for (const name of files) {
  const bytes = fs.readFileSync(path.join(site, name));
  raw += bytes.length;
  gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`site: ${files.length} files, ${(raw / 1e6).toFixed(2)} MB, ${(gzipped / 1e6).toFixed(2)} MB with gzip`);

const server = await startServer({ root: site, port: 0 });
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args });
try {
  const open = async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(server.url());
    await page.waitForFunction(() => window.zeb98 && zeb98.state().phase === 'ready', { timeout: 30000 });
    return page;
  };
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const page = await open();
    await page.mouse.click(480, 360);
    await page.waitForFunction(() => zeb98.timing().firstFrameMs !== null, { timeout: 10000, polling: 10 });
    firsts.push(await page.evaluate(() => zeb98.timing().firstFrameMs));
    await page.close();
  }
  console.log(`start to first picture: ${firsts.map((v) => v.toFixed(0)).join(', ')} ms (median ${percentile(firsts, 0.5).toFixed(0)})`);

  const page = await open();
  await page.mouse.click(480, 360);
  await sleep(2000);
  const hz = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
  const before = cpuTicks(browser.process().pid);
  const t0 = Date.now();
  await sleep(60000);
  const after = cpuTicks(browser.process().pid);
  const seconds = (Date.now() - t0) / 1000;
  const { passes } = await page.evaluate(() => zeb98.timing());
  const audio = await page.evaluate(() => zeb98.audio());
  console.log(`pass work over ${passes.length} passes: median ${percentile(passes, 0.5).toFixed(2)} ms, ` +
    `99th percentile ${percentile(passes, 0.99).toFixed(2)} ms, most ${Math.max(...passes).toFixed(2)} ms`);
  let total = 0;
  for (const kind of Object.keys(after)) {
    const share = (after[kind] - (before[kind] || 0)) / hz / seconds;
    total += share;
    console.log(`cpu, ${kind}: ${(share * 100).toFixed(1)}% of one core`);
  }
  console.log(`cpu, all of Chromium: ${(total * 100).toFixed(1)}% of one core over ${seconds.toFixed(0)} s`);
  console.log(`sound: ${audio.underruns} underruns (${audio.missing} frames) in ${(audio.played / audio.rate).toFixed(0)} s`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
