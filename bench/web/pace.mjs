// How close to 70 passes a second each browser engine the tests drive runs the show on this
// machine (a measurement, not a test: the browser tests assert only the pacing rule, which
// holds on any machine). For each engine, N rounds of: the page started by a click, the
// engine's first seconds let pass (it compiles the program's hot code), then S seconds of the
// title: passes a second against the page's clock, the slots lost and how many of them the
// engine took (its passes late, or outlasting their slot), each pass's work, and the sound's
// underruns.
//   node bench/web/pace.mjs [chromium,firefox,webkit] [--seconds S] [--rounds N] [--site DIR]
// Chromium headless (its sound to the default output), Firefox ESR headless (no sound output:
// the page plays silently on its own clock), WebKitGTK's MiniBrowser under Xvfb (its sound to
// ALSA's null device): as in web/tests/. At the end, each engine's lowest, median and highest
// passes a second over its rounds.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'web/tests/package.json'));
const support = await import(pathToFileURL(path.join(root, 'web/tests/support.mjs')).href);
const { startServer } = await import(pathToFileURL(path.join(root, 'web/serve.mjs')).href);

const options = { engines: 'chromium,firefox,webkit', seconds: 10, rounds: 3, site: support.site };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--seconds') options.seconds = Number(process.argv[++i]);
  else if (arg === '--rounds') options.rounds = Number(process.argv[++i]);
  else if (arg === '--site') options.site = path.resolve(process.argv[++i]);
  else if (!arg.startsWith('--')) options.engines = arg;
  else throw new Error(`unknown option ${arg}`);
}
if (!(options.seconds > 0) || !(options.rounds >= 1)) throw new Error('--seconds and --rounds take positive numbers');

// One round in an engine whose page is `target` (a puppeteer page or a WebDriver session),
// `click` starting the show there.
async function round(target, click, coarse) {
  const evaluate = support.inPage(target);
  await support.until(evaluate, () => window.zeb98 && zeb98.state().phase === 'ready', support.kSoon, 'the page ready');
  await click();
  await support.until(evaluate, () => zeb98.state().pass > 20, support.kSoon, 'the show running');
  await support.afterPasses(target, 200);
  const before = await evaluate(() => zeb98.audio());
  const p = await support.pace(target, options.seconds * 1000, { coarse });
  const after = await evaluate(() => zeb98.audio());
  const work = await support.passWork(target, coarse);
  return { p, text: `${support.paceText(p)}; ${work}; ${after.silent ? 'silent' : `${after.underruns - before.underruns} underruns`}` };
}

// A round in a browser driven by puppeteer (`launched`: support's launchChromium or
// launchFirefox), closed after it.
async function puppeteerRound(launched, url, coarse) {
  try {
    const { page } = await support.newPage(launched.browser, url, { ready: false });
    return await round(page, () => page.mouse.click(480, 360), coarse);
  } finally {
    await launched.close();
  }
}

const engines = {
  chromium: async (url) => puppeteerRound(await support.launchChromium(), url, false),
  firefox: async (url) => puppeteerRound(await support.launchFirefox(), url, true),
  async webkit(url) {
    const { By } = await import(pathToFileURL(require.resolve('selenium-webdriver')).href);
    const webkit = await support.launchWebKit();
    try {
      await webkit.driver.manage().window().setRect({ width: 960, height: 720 });
      await webkit.driver.get(url);
      return await round(webkit.driver, () => webkit.driver.findElement(By.id('front')).click(), true);
    } finally {
      await webkit.close();
    }
  },
};

const server = await startServer({ root: options.site, port: 0 });
try {
  const summary = [];
  for (const name of options.engines.split(',')) {
    if (!engines[name]) throw new Error(`no engine ${name} (chromium, firefox, webkit)`);
    const rates = [];
    for (let r = 1; r <= options.rounds; ++r) {
      const { p, text } = await engines[name](server.url());
      rates.push(p.rate);
      console.log(`${name} round ${r}: ${text}`);
    }
    rates.sort((a, b) => a - b);
    summary.push(`${name}: ${rates[0].toFixed(2)} / ${rates[Math.floor(rates.length / 2)].toFixed(2)} / ` +
      `${rates.at(-1).toFixed(2)} passes a second (lowest / median / highest of ${rates.length})`);
  }
  for (const line of summary) console.log(line);
} finally {
  server.close();
}
