// The time from opening the page's address to its first picture over a slow link, in Debian's
// headless Chromium (a report, not a test): the network as a poor phone connection, emulated
// (CDP Network.emulateNetworkConditions: 2 Mbit/s down, 1 Mbit/s up, 100 ms of latency), an
// empty cache, the site served locally by web/serve.mjs (a plain static host: no compression).
// The viewer clicks as soon as the page is there, so the figure is the loading's and the
// program's start: from the navigation's start to the first pass presented (zeb98.state().pass).
// Also when the files were all in (the page's phase past loading), and the bytes the visit
// moved (the encoded lengths Chromium counts) before that picture.
// Several sites are measured in turn, round by round: a before and an after side by side.
//   node bench/web/slow-link.mjs [--site DIR]... [--rounds N] [--down MBIT] [--latency MS]
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'web/tests/package.json'));
await import(pathToFileURL(require.resolve('puppeteer-core')).href);
const support = await import(pathToFileURL(path.join(root, 'web/tests/support.mjs')).href);
const { startServer } = await import(pathToFileURL(path.join(root, 'web/serve.mjs')).href);

const options = { sites: [], rounds: 3, down: 2, latency: 100 };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--site') options.sites.push(path.resolve(process.argv[++i]));
  else if (arg === '--rounds') options.rounds = Number(process.argv[++i]);
  else if (arg === '--down') options.down = Number(process.argv[++i]);
  else if (arg === '--latency') options.latency = Number(process.argv[++i]);
  else throw new Error(`unknown option ${arg}`);
}
if (options.sites.length === 0) options.sites.push(support.site);

const kGiveUpMs = 120000;  // a site that shows nothing by then is reported as such

// One first visit: ms from the navigation's start to the first picture, and the bytes moved.
async function visit(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setViewport({ width: 960, height: 720 });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: options.latency,
      downloadThroughput: (options.down * 1e6) / 8, uploadThroughput: (options.down * 1e6) / 16,
    });
    let bytes = 0;
    cdp.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
    const t0 = performance.now();
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.zeb98, { polling: 20 });
    await page.mouse.click(480, 200);
    await page.waitForFunction(() => zeb98.state().phase !== 'loading', { polling: 20, timeout: kGiveUpMs });
    const loaded = performance.now() - t0;
    await page.waitForFunction(() => zeb98.state().pass >= 1, { polling: 20, timeout: kGiveUpMs });
    const ms = performance.now() - t0;
    return { ms, loaded, bytes };
  } finally {
    await context.close();
  }
}

const chromium = await support.launchChromium();
try {
  const servers = await Promise.all(options.sites.map((site) => startServer({ root: site, port: 0 })));
  const figures = options.sites.map(() => []);
  for (let round = 0; round < options.rounds; ++round) {
    for (let i = 0; i < options.sites.length; ++i) figures[i].push(await visit(chromium.browser, servers[i].url()));
  }
  console.log(`first picture over ${options.down} Mbit/s, ${options.latency} ms latency, ${options.rounds} first visits each:`);
  for (let i = 0; i < options.sites.length; ++i) {
    const ms = figures[i].map((f) => f.ms).sort((a, b) => a - b);
    const median = ms[Math.floor(ms.length / 2)];
    const mb = figures[i].at(-1).bytes / 1e6;
    const loaded = figures[i].map((f) => f.loaded).sort((a, b) => a - b)[Math.floor(ms.length / 2)];
    console.log(`  ${options.sites[i]}: median ${(median / 1000).toFixed(1)} s (${ms.map((m) => (m / 1000).toFixed(1)).join(', ')}), ` +
      `loaded at ${(loaded / 1000).toFixed(1)} s, ${mb.toFixed(2)} MB moved`);
  }
  for (const server of servers) { server.closeAllConnections(); server.close(); }
} finally {
  await chromium.close();
}
