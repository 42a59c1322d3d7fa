// What the page costs while the show plays, measured in the browsers the tests drive (a report,
// not a test):
//   cpu       all of Chromium's processes, by kind, in % of one core, from /proc (utime + stime
//             of the browser and every process under it), in the title and in the browser
//   threads   each thread's busy share in the same two sections, from a Chrome trace: the union
//             of the trace's events on the thread (the page's main thread, the show's worker,
//             the sound's worklet, the compositor)
//   throttle  a phone (Pixel 5) R times slower (--rate, 10 unless given): Chrome's CPU throttle
//             on the page's thread and, where the show runs in a worker (which that throttle
//             does not reach), the runner's own slowing (zeb98.slowShow); passes a second and
//             underruns in the title, the ring, the browser and the closing scene; first each
//             thread's slowing, measured; then the same with the show on the page's thread
//   firefox   all of Firefox ESR's processes over the same two sections (no sound output:
//             the page plays silently on its own clock)
//   wasm      the whole show in virtual time, zebcapture.js under node against the native
//             zebcapture, each less a one-frame run (start-up), with and without a trace: the
//             median ratio of rounds that run both builds back to back
//   floor     what a bare page (bench/web/floor) costs all of Chromium's processes: an empty
//             page; the show's canvas given a new picture at every animation frame; a silent
//             AudioWorklet output; both: the least any page showing the show can cost
//   node bench/web/light.mjs [cpu,threads,throttle,firefox,wasm,floor] [--seconds S] [--rate R]
//                            [--site DIR [--native DIR]]... [--rounds N]
// Each figure is taken at 960 x 720 (the phone: its own screen) with the browser test's flags,
// the site served locally. Several sites (each with the native build to compare its wasm with,
// by default build/) are measured in turn, figure by figure, N rounds, in one browser: a before
// and an after side by side under the same conditions.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'web/tests/package.json'));
const { KnownDevices } = await import(pathToFileURL(require.resolve('puppeteer-core')).href);
const support = await import(pathToFileURL(path.join(root, 'web/tests/support.mjs')).href);
const { startServer } = await import(pathToFileURL(path.join(root, 'web/serve.mjs')).href);
const { cpuTicks } = await import(pathToFileURL(path.join(here, 'cpu.mjs')).href);
const { sleep } = support;

const options = { what: 'cpu,threads,throttle,firefox,wasm,floor', seconds: 15, rate: 10, sites: [], rounds: 1 };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--seconds') options.seconds = Number(process.argv[++i]);
  else if (arg === '--rate') options.rate = Number(process.argv[++i]);
  else if (arg === '--rounds') options.rounds = Number(process.argv[++i]);
  else if (arg === '--site') options.sites.push({ site: path.resolve(process.argv[++i]), native: support.native });
  else if (arg === '--native' && options.sites.length > 0) options.sites.at(-1).native = path.resolve(process.argv[++i]);
  else if (!arg.startsWith('--')) options.what = arg;
  else throw new Error(`unknown option ${arg}`);
}
if (options.sites.length === 0) options.sites.push({ site: support.site, native: support.native });
const wanted = new Set(options.what.split(','));
const pct = (share) => `${(share * 100).toFixed(1)} %`;
// Every line names the site it measured when there are several.
let current = '';
const report = (line) => console.log(options.sites.length > 1 ? `[${current}] ${line}` : line);

// Each kind's share of one core over `ms` from now, and the total.
async function cpuShare(pid, ms) {
  const hz = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
  const before = cpuTicks(pid);
  const t0 = performance.now();
  await sleep(ms);
  const after = cpuTicks(pid);
  const seconds = (performance.now() - t0) / 1000;
  const shares = {};
  let total = 0;
  for (const kind of Object.keys(after)) {
    shares[kind] = (after[kind] - (before[kind] || 0)) / hz / seconds;
    total += shares[kind];
  }
  return { total, shares };
}

const describe = ({ total, shares }) => `${pct(total)} (${Object.entries(shares).filter(([, s]) => s > 0.0005)
  .sort((a, b) => b[1] - a[1]).map(([k, s]) => `${k} ${pct(s)}`).join(', ')})`;

// A started show at 960 x 720 in `browser`, at `url`.
async function startedShow(browser, url) {
  const { page } = await support.newPage(browser, url);
  await page.mouse.click(480, 360);
  await page.waitForFunction(() => zeb98.state().pass > 70, { timeout: 15000, polling: 50 });
  return page;
}

// To the browser section (Escape in the title), settled.
async function toBrowser(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => zeb98.state().loop === 5, { timeout: 10000, polling: 50 });
  await sleep(1500);
}

// Busy share of each thread over `ms` of a Chrome trace: the union of its events' spans.
async function threadShares(page, ms) {
  await page.tracing.start({ categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8'] });
  await sleep(ms);
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
  const events = trace.traceEvents || trace;
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  const spans = new Map();
  const open = new Map();
  let first = Infinity, last = -Infinity;
  for (const e of events) {
    if (typeof e.ts !== 'number') continue;
    const key = `${e.pid}:${e.tid}`;
    if (e.ph === 'X' && e.dur > 0) {
      if (!spans.has(key)) spans.set(key, []);
      spans.get(key).push([e.ts, e.ts + e.dur]);
    } else if (e.ph === 'B') {
      if (!open.has(key)) open.set(key, []);
      open.get(key).push(e.ts);
    } else if (e.ph === 'E' && open.get(key)?.length) {
      if (!spans.has(key)) spans.set(key, []);
      spans.get(key).push([open.get(key).pop(), e.ts]);
    } else {
      continue;
    }
    first = Math.min(first, e.ts);
    last = Math.max(last, e.ts + (e.dur || 0));
  }
  const window = Math.max(1, last - first);
  const shares = [];
  for (const [key, list] of spans) {
    list.sort((a, b) => a[0] - b[0]);
    let busy = 0, end = -Infinity;
    for (const [from, to] of list) {
      if (to <= end) continue;
      busy += to - Math.max(from, end);
      end = to;
    }
    const name = names.get(key) || key;
    if (busy / window > 0.001) shares.push([name, busy / window]);
  }
  return shares.sort((a, b) => b[1] - a[1]);
}

// The factor by which a throttle slows the page's main thread and the thread that runs the show
// (the show's worker, where there is one): a fixed loop timed in each, before and after.
const spin = () => {
  const t0 = performance.now();
  let x = 0;
  for (let i = 0; i < 2e7; ++i) x = (x + i * 7) % 1000003;
  return { ms: performance.now() - t0, x };
};

async function measureCpu(browser, url) {
  const page = await startedShow(browser, url);
  const pid = browser.process().pid;
  await sleep(1000);
  report(`chromium, all processes, title:   ${describe(await cpuShare(pid, options.seconds * 1000))}`);
  await toBrowser(page);
  report(`chromium, all processes, browser: ${describe(await cpuShare(pid, options.seconds * 1000))}`);
  const audio = await page.evaluate(() => zeb98.audio());
  report(`  sound: ${audio.underruns} underruns${audio.silent ? ' (silent)' : ''}`);
  await page.close();
}

async function measureThreads(browser, url) {
  const page = await startedShow(browser, url);
  await sleep(1000);
  const show = (label, shares) => report(`threads, ${label}: ${shares.slice(0, 8).map(([n, s]) => `${n} ${pct(s)}`).join(', ')}`);
  show('title', await threadShares(page, options.seconds * 1000));
  await toBrowser(page);
  show('browser', await threadShares(page, options.seconds * 1000));
  await page.close();
}

// A phone under the throttle: Chrome's slows the page's thread (a worker's it cannot: CDP
// refuses it there, and a loop timed in the worker runs as fast as before), so where the show
// runs in a worker, the runner slows its own work by the same factor (zeb98.slowShow). Each
// thread's slowing is measured: a fixed loop on the page's thread, and the same loop run by the
// runner as its own work (zeb98.probeShow).
async function measureThrottle(browser, url, query) {
  const page = await browser.newPage();
  await page.emulate(KnownDevices['Pixel 5']);
  await page.goto(url + query);
  await page.waitForFunction(() => window.zeb98 && zeb98.state().phase === 'ready', { timeout: 30000 });
  const session = await page.createCDPSession();
  await page.tap('#front');
  await page.waitForFunction(() => zeb98.state().pass > 10, { timeout: 15000, polling: 50 });
  const inWorker = await page.evaluate(() => zeb98.timing().worker);
  const label = `throttle ${options.rate}x, ${inWorker ? 'show in a worker' : 'show on the page\'s thread'}`;
  // The same fixed loop timed on the page's thread and, where the show has a worker, by the
  // runner there, slowed as its own work is.
  const probe = () => (inWorker ? page.evaluate(() => zeb98.probeShow()) : page.evaluate(spin).then((r) => r.ms));
  const loopBefore = (await page.evaluate(spin)).ms;
  const showBefore = await probe();
  await session.send('Emulation.setCPUThrottlingRate', { rate: options.rate });
  if (inWorker) await page.evaluate((rate) => zeb98.slowShow(rate), options.rate);
  const loopAfter = (await page.evaluate(spin)).ms;
  const showAfter = await probe();
  report(`${label}: the page's thread slowed ${(loopAfter / loopBefore).toFixed(1)}x (a fixed loop, ` +
    `${loopBefore.toFixed(0)} -> ${loopAfter.toFixed(0)} ms); the show's thread ${(showAfter / showBefore).toFixed(1)}x ` +
    `(the same loop, ${showBefore.toFixed(0)} -> ${showAfter.toFixed(0)} ms)`);
  await sleep(3000);  // the show over the loop's stall
  const section = async (name) => {
    const read = () => page.evaluate(() => ({ now: performance.now(), ...zeb98.state(), ...zeb98.audio() }));
    const from = await read();
    await sleep(options.seconds * 1000);
    const to = await read();
    const rate = ((to.pass - from.pass) * 1000) / (to.now - from.now);
    report(`${label}, ${name}: ${rate.toFixed(2)} passes a second, ${to.underruns - from.underruns} underruns ` +
      `(loop ${from.loop} to ${to.loop})`);
  };
  const key = async (code) => {
    await page.tap(`#keys button[data-code="${code}"]`);
  };
  await section('title');
  await page.waitForFunction(() => zeb98.state().loop === 2, { timeout: 120000, polling: 100 });
  await sleep(500);
  await section('ring');
  await key('Escape');
  await page.waitForFunction(() => zeb98.state().loop === 5, { timeout: 20000, polling: 50 });
  await sleep(1500);
  await section('browser');
  await key('Escape');
  await page.waitForFunction(() => zeb98.state().loop === 6, { timeout: 20000, polling: 50 });
  await sleep(500);
  await section('closing');
  await page.close();
}

async function measureFirefox(url) {
  if (!support.findFirefox()) { report('firefox: none on PATH'); return; }
  const { browser, close } = await support.launchFirefox({ 'media.cubeb.force_null_context': true });
  try {
    const page = await startedShow(browser, url);
    const pid = browser.process().pid;
    await sleep(4000);  // past the wait for a sound output that never starts
    report(`firefox, all processes, title:   ${describe(await cpuShare(pid, options.seconds * 1000))}`);
    await toBrowser(page);
    report(`firefox, all processes, browser: ${describe(await cpuShare(pid, options.seconds * 1000))}`);
  } finally {
    await close();
  }
}

// The bare page's parts, one after the other, in the same browser and at the same size as the
// show's figures.
async function measureFloor(browser, url) {
  const pid = browser.process().pid;
  for (const query of ['', 'draw', 'worklet', 'draw&worklet']) {
    const page = await browser.newPage();
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(`${url}index.html?${query}`);
    await page.evaluate(() => window.floorStarted);
    await sleep(2000);
    console.log(`floor, ${(query.replace('&', ' and ') || 'an empty page').padEnd(16)}: ${describe(await cpuShare(pid, options.seconds * 1000))}`);
    await page.close();
  }
}

// Seconds of one run of `command`.
function seconds(command, args, cwd) {
  const t0 = performance.now();
  const run = spawnSync(command, args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
  if (run.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${run.stderr}`);
  return (performance.now() - t0) / 1000;
}

// Rounds of four runs back to back (native, then wasm, each whole and for one frame), so that
// each round's ratio is taken at one moment: on a shared machine slow stretches last seconds,
// and the best of each build taken at different moments can land on either side of one. The
// median of the rounds' ratios is the figure, with their range.
const kWasmRounds = 9;
const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

function measureWasm({ site, native }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-light-'));
  try {
    for (const name of ['pelsark.', 'tovranic.xm']) fs.copyFileSync(path.join(support.native, name), path.join(dir, name));
    const keys = path.join(root, 'tests/golden/default_show.keys');
    const wasm = path.join(path.dirname(site), 'zebcapture.js');
    const programs = { native: [path.join(native, 'zebcapture'), []],
                       wasm: [process.execPath, ['--no-experimental-fetch', wasm]] };
    for (const [label, extra] of [['without a trace', []], ['with a trace', ['--trace', path.join(dir, 'trace')]]]) {
      const ratios = [], shows = { native: [], wasm: [] };
      for (let i = 0; i < kWasmRounds; ++i) {
        const show = {};
        for (const [name, [command, head]] of Object.entries(programs)) {
          const whole = seconds(command, [...head, '--keys', keys, ...extra], dir);
          const start = seconds(command, [...head, '--keys', keys, '--max-frames', '1', ...extra], dir);
          show[name] = whole - start;
          shows[name].push(show[name]);
        }
        ratios.push(show.native / show.wasm);
      }
      for (const name of Object.keys(programs)) {
        report(`wasm, ${label}: ${name} ${median(shows[name]).toFixed(2)} s (median), start-up left out`);
      }
      report(`wasm, ${label}: ${median(ratios).toFixed(2)}x native (median of ${kWasmRounds} rounds; ` +
             `${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)}), start-up left out`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Each figure for every site in turn, `rounds` times.
async function eachSite(fn) {
  for (let round = 0; round < options.rounds; ++round) {
    for (const entry of options.sites) {
      current = path.relative(process.cwd(), entry.site) || entry.site;
      await fn(entry);
    }
  }
}

if (wanted.has('wasm')) await eachSite(measureWasm);
const servers = new Map();
for (const entry of options.sites) servers.set(entry, await startServer({ root: entry.site, port: 0 }));
try {
  const url = (entry) => servers.get(entry).url();
  if (wanted.has('cpu') || wanted.has('threads') || wanted.has('throttle')) {
    const { browser, close } = await support.launchChromium();
    try {
      if (wanted.has('cpu')) await eachSite((entry) => measureCpu(browser, url(entry)));
      if (wanted.has('threads')) await eachSite((entry) => measureThreads(browser, url(entry)));
      if (wanted.has('throttle')) {
        await eachSite((entry) => measureThrottle(browser, url(entry), ''));
        await eachSite((entry) => measureThrottle(browser, url(entry), '?worker=0'));
      }
    } finally {
      await close();
    }
  }
  if (wanted.has('firefox')) await eachSite((entry) => measureFirefox(url(entry)));
  if (wanted.has('floor')) {
    const floor = await startServer({ root: path.join(here, 'floor'), port: 0 });
    const { browser, close } = await support.launchChromium();
    try {
      for (let round = 0; round < options.rounds; ++round) await measureFloor(browser, floor.url());
    } finally {
      await close();
      floor.close();
    }
  }
} finally {
  for (const server of servers.values()) server.close();
}
