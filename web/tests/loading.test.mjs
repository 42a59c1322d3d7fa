// The page's loading (web/page/zeb-load.js) without a browser: what counts as a stall, the
// sentences for a file that did not come or came damaged, the gzipped copies' magic bytes and
// their fallback to the plain file, the progress line counting the bytes that cross the network,
// and which files a try again fetches. The fetch and the clock are the test's own.
//   node --test web/tests/loading.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import zlib from 'node:zlib';

const loadFile = path.join(path.dirname(fileURLToPath(import.meta.url)), '../page/zeb-load.js');

// The loading as the page loads it (a plain script), its functions on the page's shared object.
function loadLoading() {
  const self = {};
  vm.compileFunction(fs.readFileSync(loadFile, 'utf8'), ['self'], { filename: loadFile })(self);
  return self.zeb98Page;
}
const L = loadLoading();

// A clock that moves only when told: the stall watch's timers fire as it passes them.
function makeClock() {
  let now = 0, next = 1;
  const timers = new Map();
  return {
    setTimeout: (task, ms) => { timers.set(next, { at: now + ms, task }); return next++; },
    clearTimeout: (id) => { timers.delete(id); },
    // Moves the clock by `ms`, firing each timer it passes, then lets the fetch's promises run.
    async pass(ms) {
      now += ms;
      for (const [id, timer] of [...timers]) {
        if (timer.at <= now && timers.has(id)) { timers.delete(id); timer.task(); }
      }
      await idle();
    },
  };
}

// Lets every promise the fetch is waiting on run (the loading's and node's streams').
async function idle() {
  for (let i = 0; i < 20; ++i) await new Promise((resolve) => setImmediate(resolve));
}

// A host: each address answers as its entry says. {status, headers, parts: [bytes...],
// hold: the body waits for the test after the parts, hang: no answer at all, refuse: no
// connection, breakAfter: the connection breaks once the parts are read}. Every request is logged.
function makeHost(entries) {
  const asked = [];
  const bodies = new Map();
  const fetch = (url, { signal }) => {
    asked.push(url);
    const entry = entries[url] || { status: 404 };
    return new Promise((resolve, reject) => {
      const aborted = () => reject(new DOMException('The operation was aborted.', 'AbortError'));
      if (entry.refuse) { reject(new TypeError('Failed to fetch')); return; }
      if (entry.hang) { signal.addEventListener('abort', aborted); return; }
      let controller;
      const body = new ReadableStream({
        start(c) {
          controller = c;
          for (const part of entry.parts || []) c.enqueue(Uint8Array.from(part));
          if (!entry.hold && !entry.breakAfter) c.close();
        },
      });
      signal.addEventListener('abort', () => controller.error(new DOMException('The operation was aborted.', 'AbortError')));
      bodies.set(url, controller);
      resolve(new Response(entry.status === 204 ? null : body, { status: entry.status || 200, headers: entry.headers || {} }));
    });
  };
  return { fetch, asked, bodies };
}

function source(overrides) {
  return { name: 'wasm', url: 'zebweb.wasm', label: 'zebweb.wasm', needed: true, packed: '', state: 'due',
           answered: false, got: 0, size: 0, bytes: null, problem: '', controller: null, ...overrides };
}

// Fetches `record` from `host` with a stall of 15 s on `clock`; resolves once it is settled.
function fetchWith(record, host, clock, progress = () => {}) {
  return L.fetchSource(record, { stallMs: 15000, fetch: host.fetch, progress,
                                 setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
}

const bytes = (n, from = 0) => Array.from({ length: n }, (_, i) => (i + from) & 0xff);
const gzip = (values) => [...zlib.gzipSync(Uint8Array.from(values))];

test('the files the page fetches: the gzipped copies where the browser unpacks, the given names alone', () => {
  const query = (text) => new URLSearchParams(text);
  const names = (sources) => sources.map((s) => [s.name, s.url, s.packed, s.label, s.needed]);
  assert.deepEqual(names(L.makeSources(query(''), true)), [
    ['contract', 'zeb-contract.js', 'zeb-contract.js.gz', 'zeb-contract.js', true],
    ['picture', 'zeb-picture.js', 'zeb-picture.js.gz', 'zeb-picture.js', true],
    ['audio', 'zeb-audio.js', 'zeb-audio.js.gz', 'zeb-audio.js', true],
    ['runner', 'zeb-show.js', 'zeb-show.js.gz', 'zeb-show.js', true],
    ['show', 'zebweb.js', 'zebweb.js.gz', 'zebweb.js', true],
    ['wasm', 'zebweb.wasm', 'zebweb.wasm.gz', 'zebweb.wasm', true],
    ['pack', 'pelsark.pack', 'pelsark.pack.gz', 'pelsark.pack', false],
    ['music', 'tovranic.xm', 'tovranic.xm.gz', 'tovranic.xm', false],
  ]);
  // Without DecompressionStream no copy is asked for; a pack or music the address names is
  // fetched as it is, and known by the last part of its address.
  const plain = L.makeSources(query('pack=https://example.org/a/My%20Pack.pack?v=2&music=b/tune.xm#x'), false);
  assert.deepEqual(names(plain).map(([name, url, packed, label]) => [name, packed, label]), [
    ['contract', '', 'zeb-contract.js'], ['picture', '', 'zeb-picture.js'], ['audio', '', 'zeb-audio.js'], ['runner', '', 'zeb-show.js'], ['show', '', 'zebweb.js'],
    ['wasm', '', 'zebweb.wasm'], ['pack', '', 'My Pack.pack'], ['music', '', 'tune.xm'],
  ]);
  const given = L.makeSources(query('music=odd.xm'), true);
  assert.equal(given.find((s) => s.name === 'music').packed, '', 'a music of the address\'s own has no copy beside it');
  assert.equal(given.find((s) => s.name === 'pack').packed, 'pelsark.pack.gz');
  for (const s of given) assert.deepEqual([s.state, s.got, s.size, s.bytes], ['due', 0, 0, null]);
  // [address, the name told]
  for (const [url, name] of [['a/b/c.xm', 'c.xm'], ['c%2.xm', 'c%2.xm'], ['dir/', 'dir/'], ['x.pack?y=1/2', 'x.pack']]) {
    assert.equal(L.fileName(url), name, url);
  }
});

test('the progress line counts what came over what is due, and says 100% only when all is here', () => {
  const s = (state, answered, got, size) => ({ state, answered, got, size });
  // [sources, words, why]
  const cases = [
    [[s('due', false, 0, 0), s('due', false, 0, 0)], 'loading', 'nothing yet'],
    [[s('due', true, 12000, 50000), s('due', false, 0, 0)], 'loading (12 kB)', 'a file not answered: only what came'],
    [[s('due', true, 1500000, 2000000), s('due', false, 0, 0)], 'loading (1.5 MB)', 'in megabytes from one on'],
    [[s('due', true, 25000, 50000), s('done', true, 50000, 50000)], 'loading 75%', 'all answered: the share'],
    [[s('due', true, 30000, 0), s('done', true, 10000, 10000)], 'loading 100%'.replace('100', '99'),
     'a file of unknown size counts as what it brought, but a file still coming is never 100%'],
    [[s('done', true, 10, 10), s('given', true, 30, 30), s('missing', true, 0, 0)], 'loading 99%', 'a missing file: not complete'],
    [[s('done', true, 10, 10), s('given', true, 30, 30)], 'loading 100%', 'everything here'],
    [[s('missing', true, 0, 0)], 'loading', 'nothing to count'],
  ];
  for (const [sources, words, why] of cases) assert.equal(L.progressText(sources), words, why);
});

test('the sentence for the files that did not come, and which files a try again fetches', () => {
  const needed = { problem: 'zebweb.wasm did not arrive', needed: true };
  const pack = { problem: 'pelsark.pack was cut short', needed: false };
  const music = { problem: 'tovranic.xm stopped arriving', needed: false };
  assert.equal(L.failureSentence([needed, pack]), 'zebweb.wasm did not arrive; pelsark.pack was cut short. Try again.');
  assert.equal(L.failureSentence([pack, music]),
    'pelsark.pack was cut short; tovranic.xm stopped arriving. Try again, or give the file yourself (below).');
  const states = ['done', 'given', 'failed', 'missing', 'due'].map((state) => ({ state, controller: null }));
  const coming = { state: 'due', controller: {} };
  assert.deepEqual(L.sourcesDue([...states, coming]).map((s) => s.state), ['failed', 'missing', 'due'],
    'what came, what was given and what is still coming are kept; the rest is asked for again');
});

test('a gzipped copy is unpacked and checked, its bytes counted as they crossed the network', async () => {
  const file = bytes(5000);
  const packed = gzip(file);
  const damaged = [...packed.slice(0, 20), ...bytes(40, 7)];
  // [the copy's entry, the plain file's, the state, the bytes, got, size, the addresses asked, why]
  const cases = [
    [{ parts: [packed.slice(0, 100), packed.slice(100)], headers: { 'Content-Length': String(packed.length) } }, null,
     'done', file, packed.length, packed.length, ['zebweb.wasm.gz'], 'the copy, unpacked'],
    [{ parts: [file], headers: { 'Content-Encoding': 'gzip', 'Content-Length': '99' } }, null,
     'done', file, file.length, 0, ['zebweb.wasm.gz'],
     'a host that names its encoding: the browser unpacked it (no magic bytes), its length not the bytes counted'],
    [{ status: 404 }, { parts: [file] }, 'done', file, file.length, 0, ['zebweb.wasm.gz', 'zebweb.wasm'],
     'no copy on the host: the file as it is'],
    [{ refuse: true }, { parts: [file] }, 'done', file, file.length, 0, ['zebweb.wasm.gz', 'zebweb.wasm'],
     'no answer for the copy (not a stall): the file as it is'],
    [{ parts: [damaged] }, { parts: [file] }, 'failed', '', damaged.length, 0, ['zebweb.wasm.gz'],
     'a copy that does not unpack is damaged, not fetched again'],
    [{ parts: [[0x1f]] }, null, 'done', [0x1f], 1, 0, ['zebweb.wasm.gz'], 'one byte is no gzip: taken as it is'],
  ];
  for (const [copy, plain, state, expected, got, size, asked, why] of cases) {
    const host = makeHost({ 'zebweb.wasm.gz': copy, ...(plain ? { 'zebweb.wasm': plain } : {}) });
    const record = source({ packed: 'zebweb.wasm.gz' });
    await fetchWith(record, host, makeClock());
    assert.equal(record.state, state, why);
    if (state === 'done') assert.deepEqual([...new Uint8Array(record.bytes)], expected, why);
    assert.deepEqual([record.got, record.size, host.asked], [got, size, asked], why);
    assert.equal(record.controller, null, why);
    if (state === 'failed') {
      assert.equal(record.problem, `zebweb.wasm arrived damaged or incomplete (its gzipped copy does not unpack, ${Math.round(got / 1e3)} kB)`);
    }
  }
});

test('a file that does not come is told by why: the server\'s answer, a cut, a break, no connection', async () => {
  const kB = bytes(3000);
  // [entry, needed, state, problem, note, why]
  const cases = [
    [{ status: 404 }, true, 'failed', 'zebweb.wasm was not found on the server (HTTP 404)', 'could not fetch zebweb.wasm: HTTP 404', 'needed'],
    [{ status: 410 }, false, 'missing', 'zebweb.wasm was not found on the server (HTTP 410)', 'could not fetch zebweb.wasm: HTTP 410',
     'the pack or music: missing, which the show itself then says'],
    [{ status: 500 }, true, 'failed', 'the server answered HTTP 500 for zebweb.wasm', 'could not fetch zebweb.wasm: HTTP 500', 'another answer'],
    [{ parts: [kB], headers: { 'Content-Length': '10000' } }, true, 'failed',
     'zebweb.wasm was cut short: the connection ended after 3 kB of 10 kB', undefined, 'fewer bytes than the host said'],
    [{ parts: [kB], breakAfter: true }, true, 'failed', 'zebweb.wasm was cut short: the connection broke after 3 kB',
     'could not fetch zebweb.wasm: zebweb.wasm was cut short: the connection broke after 3 kB', 'broken on the way'],
    [{ refuse: true }, true, 'failed',
     'zebweb.wasm could not be fetched: no connection to its server, or the server does not let this page read it',
     'could not fetch zebweb.wasm: zebweb.wasm could not be fetched: no connection to its server, or the server does not let this page read it',
     'no answer'],
  ];
  for (const [entry, needed, state, problem, note, why] of cases) {
    const record = source({ needed });
    const host = makeHost({ 'zebweb.wasm': entry });
    const done = fetchWith(record, host, makeClock());
    if (entry.breakAfter) {
      await idle();
      host.bodies.get('zebweb.wasm').error(new TypeError('network error'));
    }
    await done;
    assert.deepEqual([record.state, record.problem, record.note, record.bytes], [state, problem, note, null], why);
  }
});

test('a stall is time without bytes, never a total time', async () => {
  // Nothing at all for the stall's length: no answer, and so no plain file asked for after the copy.
  const clock = makeClock();
  const silent = makeHost({ 'zebweb.wasm.gz': { hang: true } });
  const record = source({ packed: 'zebweb.wasm.gz' });
  const done = fetchWith(record, silent, clock);
  await clock.pass(14999);
  assert.equal(record.state, 'due', 'not yet stopped');
  await clock.pass(1);
  await done;
  assert.deepEqual([record.state, record.problem, silent.asked],
    ['failed', 'zebweb.wasm did not arrive: the server sent nothing for 15 s', ['zebweb.wasm.gz']]);

  // Bytes every 10 s for a minute: slow but moving, so never stopped; then nothing for 15 s.
  const moving = makeClock();
  const host = makeHost({ 'zebweb.wasm': { parts: [bytes(1000)], hold: true, headers: { 'Content-Length': '20000' } } });
  const slow = source();
  const seen = [];
  const fetched = fetchWith(slow, host, moving, () => seen.push(slow.got));
  await idle();
  for (let i = 1; i <= 6; ++i) {
    await moving.pass(10000);
    host.bodies.get('zebweb.wasm').enqueue(Uint8Array.from(bytes(1000, i)));
    await idle();
  }
  assert.equal(slow.state, 'due', 'a minute of slow bytes is no stall');
  assert.deepEqual(seen, [0, 1000, 2000, 3000, 4000, 5000, 6000, 7000], 'the progress hears of each part as it comes');
  await moving.pass(15000);
  await fetched;
  assert.deepEqual([slow.state, slow.problem],
    ['failed', 'zebweb.wasm stopped arriving: nothing more came for 15 s after 7 kB of 20 kB']);
});

test('a file given while its copy is coming or being unpacked keeps the given bytes', async () => {
  const clock = makeClock();
  const host = makeHost({ 'pelsark.pack.gz': { parts: [bytes(100)], hold: true } });
  const record = source({ name: 'pack', url: 'pelsark.pack', label: 'pelsark.pack', needed: false, packed: 'pelsark.pack.gz' });
  const done = fetchWith(record, host, clock);
  await idle();
  // As the page's useFiles does: the record given, the fetch aborted.
  const given = new ArrayBuffer(8);
  const controller = record.controller;
  Object.assign(record, { state: 'given', bytes: given, got: 8, size: 8, problem: '', note: '' });
  controller.abort();
  await done;
  assert.deepEqual([record.state, record.bytes, record.problem, host.asked], ['given', given, '', ['pelsark.pack.gz']]);
});

test('a damaged program or script is told before the browser runs it', () => {
  const header = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
  // [bytes, why it is damaged ('' whole), case]
  const cases = [
    [header, '', 'the header alone'],
    [[...header, 1, 3, 0x60, 0, 0, 3, 0x82, 0x01, ...bytes(130)], '', 'sections whose lengths fit, one in two bytes'],
    [[...header, 1, 3, 0x60, 0], 'it ends in the middle of a section', 'a section cut'],
    [[...header, 1, 0x80], 'it ends in the middle of a section', 'a length cut'],
    [[...header, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01], 'it ends in the middle of a section', 'a length past any file'],
    [[0x3c, 0x68, 0x74, 0x6d, 0x6c, 0x3e, 0, 0], 'it is not a WebAssembly program: the server sent something else', 'an HTML page'],
    [header.slice(0, 5), 'it is not a WebAssembly program: the server sent something else', 'shorter than a header'],
  ];
  for (const [values, why, name] of cases) assert.equal(L.wasmDamage(Uint8Array.from(values)), why, name);
  const text = (s) => new TextEncoder().encode(s);
  assert.equal(L.scriptDamage(text('self.x = () => 1;')), '');
  assert.match(L.scriptDamage(text('self.x = () => { return 1;')), /^it does not parse: /);
});
