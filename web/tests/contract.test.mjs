// The page's contract with the program, both sides held to each other: the site's
// zeb-contract.js against the program's header (src/host/web/page_contract.h), the show's
// keys against the show's own list (src/host/browserinput.cpp), and both against what they
// describe: the program the site holds (zebweb.js: its exports, and what it calls on the page)
// and the runner's object the program calls (web/page/zeb-show.js).
//   ZEB_SITE_DIR=build-web/site node --test web/tests/contract.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.ZEB_SITE_DIR || path.join(root, 'build-web/site'));
const read = (file) => fs.readFileSync(file, 'utf8');

// The site's contract, run as the page runs it (a plain script).
function siteContract() {
  return siteScript().zebContract;
}

// What the site's zeb-contract.js defines on `self`.
function siteScript() {
  const file = path.join(site, 'zeb-contract.js');
  assert.ok(fs.existsSync(file), `no site in ${site} (./zeb web --build-only)`);
  const self = {};
  vm.compileFunction(read(file), ['self'], { filename: file })(self);
  return self;
}

// The header's declarations: the page's functions (ZebPageNAME, as the runner names them),
// the program's exports and the state record's fields, each in the order declared.
function header() {
  const text = read(path.join(root, 'src/host/web/page_contract.h'));
  const declared = (pattern) => [...text.matchAll(pattern)].map((m) => m[1]);
  const record = text.slice(text.indexOf('struct PageState {'), text.indexOf('};'));
  return {
    page: declared(/^[a-z].* ZebPage([A-Za-z]+)\(/gm).map((name) => name[0].toLowerCase() + name.slice(1)),
    exports: declared(/^[a-z].* (zeb_web_[a-z_]+)\(/gm),
    state: [...record.matchAll(/^\s+int32_t (\w+);/gm)].map((m) => m[1]),
  };
}

test('the page\'s contract names what the program\'s header declares, in its order', () => {
  const contract = siteContract();
  const program = header();
  assert.ok(program.exports.length >= 7 && program.page.length >= 6 && program.state.length === 7);
  assert.deepEqual(contract.exports, ['main', 'malloc', ...program.exports]);
  assert.deepEqual(contract.page, program.page);
  assert.deepEqual(contract.state, program.state);
});

test('the show\'s keys on the page are the show\'s own list', () => {
  const text = read(path.join(root, 'src/host/browserinput.cpp'));
  const table = text.slice(text.indexOf('kShowKeys[] = {'));
  const own = [...table.slice(0, table.indexOf('};')).matchAll(/"(\w+)"/g)].map((m) => m[1]);
  assert.ok(own.includes('Escape') && own.includes('F1'), 'the show\'s list read');
  assert.deepEqual(siteContract().showKeys, own);
  // Written once: the page's source has the build's place for them, not a list of its own.
  assert.match(read(path.join(root, 'web/page/zeb-contract.js')), /showKeys: \[@ZEB_SHOW_KEYS@\]/);
  assert.match(read(path.join(root, 'web/page/zeb-input.js')), /new Set\(self\.zebContract\.showKeys\)/);
});

test('the program the site holds exports what the page calls and calls what the runner has', () => {
  const contract = siteContract();
  const program = read(path.join(site, 'zebweb.js'));
  for (const name of contract.exports) assert.ok(program.includes(`Module["_${name}"]=`), `zebweb.js exports _${name}`);
  const called = [...new Set([...program.matchAll(/Module\.zebPage\.(\w+)\(/g)].map((m) => m[1]))];
  assert.deepEqual(called.sort(), [...contract.page].sort(), 'what the program calls on the page');
  const runner = read(path.join(root, 'web/page/zeb-show.js'));
  const object = runner.slice(runner.indexOf('const zebPage = {'));
  const given = [...object.slice(0, object.indexOf('};')).matchAll(/^\s+(\w+): /gm)].map((m) => m[1]);
  assert.deepEqual(given, contract.page, 'what the runner gives the program');
});

// A pack with the closing item, made by the native zebpack from the site's own pack: its items
// extracted, the two keys added, built again.
function packWithClosingItem(name, text) {
  const native = path.resolve(process.env.ZEB_NATIVE_BUILD || path.join(root, 'build'));
  const zebpack = path.join(native, 'zebpack');
  assert.ok(fs.existsSync(zebpack), `no zebpack in ${native}`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zeb-contract-'));
  const run = (...args) => {
    const result = spawnSync(zebpack, args, { encoding: 'utf8' });
    assert.equal(result.status, 0, `zebpack ${args.join(' ')}: ${result.stderr}`);
  };
  run('extract', path.join(site, 'pelsark.pack'), folder);
  fs.writeFileSync(path.join(folder, 'closing.txt'), text);
  fs.appendFileSync(path.join(folder, 'pack.manifest'), `InvitationName = ${name}\nClosingText = closing.txt\n`);
  run('build', path.join(folder, 'pack.manifest'), '-o', path.join(folder, 'pack'));
  const bytes = fs.readFileSync(path.join(folder, 'pack'));
  fs.rmSync(folder, { recursive: true, force: true });
  return bytes;
}

test('the page reads a pack\'s name and heading as the show does, and nothing from any other pack', () => {
  const script = siteScript();
  const contract = script.zebContract, layout = script.zebPackLayout;
  // The contract goes to the runner's worker as it is: nothing in it that cannot be cloned.
  assert.deepEqual(structuredClone(contract), contract);
  const own = fs.readFileSync(path.join(site, 'pelsark.pack'));
  assert.equal(script.zebPackWords(own.buffer.slice(own.byteOffset, own.byteOffset + own.length)), null, 'the default pack has none');
  // Code page 437 beyond ASCII both ways: é (82h), the box corner (DAh), ½ (ABh).
  const made = packWithClosingItem('Caf\u00e9 Night \u00bd', '\u250cCaf\u00e9 Night -- 1/3 july 2027\nsee you!\n');
  const buffer = made.buffer.slice(made.byteOffset, made.byteOffset + made.length);
  assert.deepEqual(script.zebPackWords(buffer), { name: 'Caf\u00e9 Night \u00bd', heading: '\u250cCaf\u00e9 Night -- 1/3 july 2027' });
  assert.equal(layout.cp437.length, 256);
  // Damaged: cut short, another tag, a control character in the name, a name longer than the show takes.
  const damaged = (change) => { const copy = new Uint8Array(buffer.slice(0)); return change(copy); };
  const at = layout.closingItem.offset;
  const cases = {
    'cut short': damaged((b) => b.slice(0, b.length - 1).buffer),
    'another tag': damaged((b) => { b[at] = 0x59; return b.buffer; }),
    'a control character': damaged((b) => { b[at + layout.closingItem.header] = 0x07; return b.buffer; }),
    'a name too long': damaged((b) => { b[at + 8] = 81; return b.buffer; }),
    'no pack': undefined,
  };
  for (const [label, bytes] of Object.entries(cases)) assert.equal(script.zebPackWords(bytes), null, label);
});
