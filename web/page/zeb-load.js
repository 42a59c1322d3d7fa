// The page's loading, its rules taking their inputs (the fetch, the clock, the records) so that
// web/tests/loading.test.mjs runs them under node; the page's own parts reach it through Z.
'use strict';

(() => {
  const Z = self.zeb98Page || (self.zeb98Page = {});
  if (Z.makeSources) return;  // loaded once already

  // The page's files, in the order they are fetched. Each ends done (its bytes are here),
  // missing (the server has no pack or music: the show itself then says what is missing), or
  // failed (the page cannot go on without it, or it stopped on the way). A stall is time with
  // no bytes, never a total time: a slow connection that keeps moving always gets there.
  // Each (the default pack and music too) also lies beside itself gzipped, as NAME.gz: where the
  // browser can unpack gzip itself, those are fetched, and any static host moves little more
  // than a third of the bytes, without a setting of its own.
  // `canUnpack`: the browser has DecompressionStream.
  function makeSources(params, canUnpack) {
    const packed = (url) => (canUnpack ? `${url}.gz` : '');
    return [
      { name: 'contract', url: 'zeb-contract.js', label: 'zeb-contract.js', needed: true, packed: packed('zeb-contract.js') },
      { name: 'picture', url: 'zeb-picture.js', label: 'zeb-picture.js', needed: true, packed: packed('zeb-picture.js') },
      { name: 'audio', url: 'zeb-audio.js', label: 'zeb-audio.js', needed: true, packed: packed('zeb-audio.js') },
      { name: 'runner', url: 'zeb-show.js', label: 'zeb-show.js', needed: true, packed: packed('zeb-show.js') },
      { name: 'show', url: 'zebweb.js', label: 'zebweb.js', needed: true, packed: packed('zebweb.js') },
      { name: 'wasm', url: 'zebweb.wasm', label: 'zebweb.wasm', needed: true, packed: packed('zebweb.wasm') },
      { name: 'pack', url: params.get('pack') || 'pelsark.pack', needed: false,
        packed: params.get('pack') ? '' : packed('pelsark.pack') },
      { name: 'music', url: params.get('music') || 'tovranic.xm', needed: false,
        packed: params.get('music') ? '' : packed('tovranic.xm') },
    ].map((source) => ({ packed: '', ...source, label: source.label || fileName(source.url), state: 'due',
                         answered: false, got: 0, size: 0, bytes: null, problem: '', controller: null }));
  }

  // The name a viewer knows a file by: the last part of its address.
  function fileName(url) {
    const plain = url.split(/[?#]/)[0];
    const last = plain.slice(plain.lastIndexOf('/') + 1);
    try { return decodeURIComponent(last) || url; } catch { return last || url; }
  }

  const megabytes = (bytes) => (bytes >= 1e6 ? `${(bytes / 1e6).toFixed(1)} MB` : `${Math.round(bytes / 1e3)} kB`);
  const sofar = (source) => (source.size > 0 ? `${megabytes(source.got)} of ${megabytes(source.size)}`
                                             : megabytes(source.got));

  // Fetches one source into its record: its gzipped copy first where there is one; a host
  // without it (any answer but a success, or no answer at all that was not a stall) is asked for
  // the file as it is. Never throws: how it went is in the record. `watch`: stallMs, the fetch,
  // the timers, and progress (called as bytes come).
  async function fetchSource(source, watch) {
    if (source.packed) {
      const gave = await fetchFrom(source, source.packed, watch);
      if (gave !== 'absent' || source.state === 'given') return;
    }
    await fetchFrom(source, source.url, watch);
  }

  // Fetches one address into the source's record, watching for a stall all the way from the
  // request to the last byte; the bytes counted are those that cross the network (a gzipped
  // copy's). Never throws: how it went is in the record; 'absent' where a gzipped copy was not
  // there to be had.
  async function fetchFrom(source, url, { stallMs, fetch, progress, setTimeout, clearTimeout }) {
    const packed = url !== source.url;
    const controller = new AbortController();
    Object.assign(source, { state: 'due', answered: false, got: 0, size: 0, bytes: null, problem: '', controller });
    let stalled = false;
    let timer = 0;
    const watchStall = () => {
      clearTimeout(timer);
      timer = setTimeout(() => { stalled = true; controller.abort(); }, stallMs);
    };
    const parts = [];
    watchStall();
    try {
      const response = await fetch(url, { signal: controller.signal });
      source.answered = true;
      if (!response.ok && packed) return 'absent';
      if (!response.ok) {
        source.state = source.needed ? 'failed' : 'missing';
        source.problem = response.status === 404 || response.status === 410
          ? `${source.label} was not found on the server (HTTP ${response.status})`
          : `the server answered HTTP ${response.status} for ${source.label}`;
        source.note = `could not fetch ${source.url}: HTTP ${response.status}`;
        return;
      }
      // A size only where the bytes that come are the bytes counted (not a compressed length).
      const encoding = response.headers.get('Content-Encoding');
      const length = Number(response.headers.get('Content-Length'));
      if ((!encoding || encoding === 'identity') && Number.isSafeInteger(length) && length > 0) source.size = length;
      progress();
      watchStall();
      if (response.body && response.body.getReader) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          parts.push(value);
          source.got += value.length;
          watchStall();
          progress();
        }
      } else {
        const whole = new Uint8Array(await response.arrayBuffer());
        parts.push(whole);
        source.got = whole.length;
      }
      if (source.size > 0 && source.got < source.size) {
        source.state = 'failed';
        source.problem = `${source.label} was cut short: the connection ended after ${sofar(source)}`;
        return;
      }
      source.bytes = joined(parts, source.got);
      if (packed) {
        const bytes = await unpacked(source.bytes);
        if (source.state === 'given') return '';  // dropped while it was being unpacked
        if (!bytes) {
          source.state = 'failed';
          source.problem = `${source.label} arrived damaged or incomplete (its gzipped copy does not unpack, ${megabytes(source.got)})`;
          return '';
        }
        source.bytes = bytes;
      }
      source.state = 'done';
    } catch (error) {
      if (source.state === 'given') return '';  // a file the viewer gave took its place
      if (packed && !source.answered && !stalled) return 'absent';
      source.state = 'failed';
      if (stalled) {
        source.problem = source.got > 0
          ? `${source.label} stopped arriving: nothing more came for ${stallMs / 1000} s after ${sofar(source)}`
          : `${source.label} did not arrive: the server sent nothing for ${stallMs / 1000} s`;
      } else if (source.answered) {
        source.problem = `${source.label} was cut short: the connection broke after ${sofar(source)}`;
      } else {
        source.problem = `${source.label} could not be fetched: no connection to its server, or the server does not let this page read it`;
      }
      source.note = `could not fetch ${url}: ${source.problem}`;
    } finally {
      clearTimeout(timer);
      source.controller = null;
    }
    return '';
  }

  // A gzipped copy's bytes unpacked (an ArrayBuffer), or null where they do not unpack. A host
  // that names its encoding (Content-Encoding: gzip for a .gz) has had the browser unpack them
  // already: those do not begin as gzip does, and are the file as it is.
  async function unpacked(buffer) {
    const bytes = new Uint8Array(buffer);
    if (bytes.length < 2 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) return buffer;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return await new Response(stream).arrayBuffer();
    } catch (error) {
      return null;
    }
  }

  function joined(parts, length) {
    if (parts.length === 1 && parts[0].byteOffset === 0 && parts[0].byteLength === parts[0].buffer.byteLength) {
      return parts[0].buffer;
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes.buffer;
  }

  // The progress line: the bytes that came over the bytes due. Until every file has answered
  // the whole is not known, so only what came is shown; a file of unknown size counts as the

  // The progress line's words: the bytes that came over the bytes due. Until every file has
  // answered the whole is not known, so only what came is shown; a file of unknown size counts
  // as the bytes it has brought; and it never says 100% while a file is still due.
  function progressText(sources) {
    let got = 0, total = 0, answered = true, complete = true;
    for (const source of sources) {
      got += source.got;
      total += Math.max(source.size, source.got);
      if (source.state === 'due' && !source.answered) answered = false;
      if (source.state !== 'done' && source.state !== 'given') complete = false;
    }
    if (!answered || total === 0) return got > 0 ? `loading (${megabytes(got)})` : 'loading';
    let percent = Math.floor((100 * got) / total);
    if (!complete) percent = Math.min(percent, 99);
    return `loading ${percent}%`;
  }

  // The one sentence for the files that failed.
  function failureSentence(failed) {
    const names = failed.map((s) => s.problem);
    const replaceable = failed.every((s) => !s.needed);
    let sentence = `${names.join('; ')}.`;
    sentence += replaceable ? ' Try again, or give the file yourself (below).' : ' Try again.';
    return sentence;
  }

  // Fetches every file not yet here; what arrived in an earlier try is kept.
  function sourcesDue(sources) {
    return sources.filter((source) => !(source.state === 'done' || source.state === 'given' || source.controller));
  }

  function progressShown() {
    const page = Z.page;
    if (page.phase !== 'loading') return;
    Z.say(Z.$('progress'), progressText(page.sources));
  }

  // The front page while files are coming: no sentence, the start's words, the progress line.
  function showLoading() {
    const page = Z.page;
    page.phase = 'loading';
    Z.$('notice').hidden = true;
    Z.$('retry').hidden = true;
    Z.say(Z.$('start'), page.startWanted ? 'starting as soon as it has loaded' : Z.startWords());
    progressShown();
  }

  // Not ready yet: files coming, the program being prepared, or a file that did not come.
  function notReady() { const page = Z.page; return page.phase === 'loading' || page.phase === 'preparing' || page.phase === 'failed'; }

  function load() {
    showLoading();
    const watch = { stallMs: Z.page.stallMs, fetch: (url, init) => fetch(url, init), progress: progressShown,
                    setTimeout: (task, ms) => setTimeout(task, ms), clearTimeout: (timer) => clearTimeout(timer) };
    for (const source of sourcesDue(Z.page.sources)) fetchSource(source, watch).then(settled, settled);
  }

  // After each file: a failure is said at once (the others go on arriving, for the next try);
  // once all are in, the page makes the program ready.
  function settled() {
    const page = Z.page;
    if (page.phase !== 'loading' && page.phase !== 'failed') return;
    const failed = page.sources.filter((s) => s.state === 'failed');
    if (failed.length > 0) {
      loadFailed(failed);
      return;
    }
    if (page.sources.some((s) => s.state === 'due')) return;
    prepare().catch((error) => Z.fail(`The show could not be prepared: ${error.message}`));
  }

  function loadFailed(failed) { Z.fail(failureSentence(failed), true); }

  // The page's two scripts run from the bytes that came; the program is compiled; then the
  // show can start.
  async function prepare() {
    const page = Z.page;
    page.phase = 'preparing';
    const source = (name) => page.sources.find((s) => s.name === name);
    const damaged = (s, why) => {
      Object.assign(s, { state: 'failed', bytes: null, problem: `${s.label} arrived damaged or incomplete (${why})` });
      loadFailed([s]);
    };
    for (const [name, ready] of [['contract', () => self.zebContract], ['picture', () => Z.fitPicture],
                                 ['audio', () => window.ZebStreamQueue], ['runner', () => window.ZebShowRunner],
                                 ['show', () => window.createZebShow]]) {
      const script = source(name);
      if (ready()) continue;
      const why = scriptDamage(script.bytes);
      if (why) { damaged(script, why); return; }
      if (!(await runScript(script)) || !ready()) {
        damaged(script, 'it does not hold what the page needs');
        return;
      }
    }
    if (!page.wasm) {
      const wasm = source('wasm');
      const why = wasmDamage(new Uint8Array(wasm.bytes));
      if (why) { damaged(wasm, `${why}, ${megabytes(wasm.got)}`); return; }
      try {
        page.wasm = await WebAssembly.compile(wasm.bytes);
      } catch (error) {
        Z.fail(`This browser could not compile the show's program (${error.message}). A current browser can.`);
        return;
      }
    }
    page.workletUrl = source('audio').blobUrl || 'zeb-audio.js';
    page.runnerUrl = source('runner').blobUrl || 'zeb-show.js';
    page.showUrl = source('show').blobUrl || new URL('zebweb.js', window.location.href).href;
    const pack = source('pack'), music = source('music');
    page.files = { pack: pack.bytes, music: music.bytes };
    Z.nameThePage();
    const missing = [pack, music].filter((s) => s.state === 'missing');
    page.fileNotes = missing.map((s) => s.note);
    page.phase = 'ready';
    Z.say(Z.$('progress'), '');
    Z.say(Z.$('start'), Z.startWords());
    if (missing.length > 0) {
      Z.$('notice').hidden = false;
      Z.say(Z.$('notice'), `${missing.map((s) => s.problem).join('; ')}. Give the file yourself (below), or ` +
        'start without it and the show says what it misses.');
    }
    if (page.startWanted) Z.start();
  }

  // Why a script's text cannot run, or '' if it can: parsed, not run (a cut script would
  // otherwise throw where nothing can catch it). A page whose host forbids the check runs it.
  function scriptDamage(bytes) {
    try {
      // eslint-disable-next-line no-new-func
      new Function(new TextDecoder().decode(bytes));
      return '';
    } catch (error) {
      return error instanceof SyntaxError ? `it does not parse: ${error.message}` : '';
    }
  }

  // A script of the page run from its fetched bytes (a blob address, kept for the worklet).
  function runScript(source) {
    return new Promise((resolve) => {
      source.blobUrl = URL.createObjectURL(new Blob([source.bytes], { type: 'text/javascript' }));
      const script = document.createElement('script');
      script.src = source.blobUrl;
      script.onload = () => resolve(true);
      script.onerror = () => resolve(false);
      document.head.appendChild(script);
    });
  }

  // Why the bytes are not a whole WebAssembly program, or '' if they are: its header, then each
  // section's length, which a cut file overruns. A browser's compiler would say the same in its
  // own words, but those blame the browser for a damaged download.
  function wasmDamage(bytes) {
    const header = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
    if (bytes.length < header.length || header.some((b, i) => bytes[i] !== b)) {
      return 'it is not a WebAssembly program: the server sent something else';
    }
    let at = header.length;
    while (at < bytes.length) {
      at += 1;  // the section's id
      let size = 0, shift = 0, byte = 0x80;
      while (byte & 0x80) {
        if (at >= bytes.length || shift > 28) return 'it ends in the middle of a section';
        byte = bytes[at++];
        size += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      }
      if (size > bytes.length - at) return 'it ends in the middle of a section';
      at += size;
    }
    return '';
  }

  Object.assign(Z, { makeSources, fileName, megabytes, fetchSource, unpacked, progressText, failureSentence,
                     sourcesDue, scriptDamage, wasmDamage, showLoading, notReady, load, settled });
})();
