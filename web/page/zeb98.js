// The page around the show: fetches the program, the runner, the sound output's script and the
// two files (and says in one sentence which did not come, and why), waits for the viewer's first
// click or key (browsers start sound only after one), then runs the show (zebweb.js, the
// WebAssembly build of the show with its web host) through its runner (zeb-show.js: in a worker
// with the canvas, where the browser allows it), with its sound through Web Audio (or, without
// a sound output, silently on the runner's clock), the viewer's keys, mouse, wheel and touch,
// and at the end the text the show prints, as the terminal would show it.
//
// Script API (window.zeb98):
//   zeb98.state()   -> {pass, tick, order, row, loop, ended, status, scroll, sceneStart, dots, phase}
//                      as of the last pass presented: pass: passes presented; tick: the frame
//                      clock; order, row: the music position; loop: the timeline's loop, 1 title,
//                      2 particle ring, 3 and 4 the browser's fade-ins, 5 browser, 6 closing
//                      scene; ended: the show has ended (status: its exit status, 0 normal, 1
//                      after a fatal error); scroll: the browser's scroll position; sceneStart:
//                      the current scene's start tick; dots: the browser orbit's dots; phase: the
//                      page's (loading, ready, running, ended, failed).
//   zeb98.picture() -> a promise of {width: 320, height: 200, data: Uint8ClampedArray (RGBA), tick,
//                      ...}: the last picture shown with the state at its present, or of null
//                      before the first.
//   zeb98.text()    -> the text the show printed since its last switch to text mode.
//   zeb98.audio()   -> {silent, rate, rendered, played, queued, underruns, missing}: the sound
//                      output; underruns count stretches of 128 frames that found nothing to
//                      play; silent: the output did not start, and the show plays without.
//   zeb98.timing(n?) -> {passes: [ms of work of each pass, latest last], late, busy,
//                      firstFrameMs, worker} (the last n passes' figures, else all kept): late:
//                      ms by which each pass's task began after the slot it waited for; busy:
//                      ms of that task up to the pass's present (its work, the sound's share,
//                      a slowing); at: the present's time (ms since the epoch, on the show's
//                      thread's clock); firstFrameMs: the time from the start (click or key) to
//                      the first picture; worker: the show runs in a worker.
//   zeb98.holdShow(ms) keeps the thread that runs the show busy for ms, as a stalled device would.
//   zeb98.slowShow(rate) makes each task of the runner's take rate times as long (busy waiting
//                      after it), as on a device rate times slower: a browser's CPU throttle
//                      (its developer tools') slows the page's thread but not a worker's;
//                      zeb98.probeShow() a promise of the ms a fixed loop takes there.
//   zeb98.start(files?) starts the show (files: {pack, music} as ArrayBuffers; default: the
//                      page's own), as a click does; zeb98.again() watches it again.
//   zeb98.version   -> the release's version, as the build of the site fills it in.
//   ?worker=0 runs the show on the page's thread, ?noworklet a ScriptProcessor output.
'use strict';

(() => {
  if (window.zeb98) return;  // loaded once already (a late copy after a try again)
  const kWidth = 320;
  const kHeight = 200;
  const kMostPassTimes = 20000;   // the passes whose figures zeb98.timing() keeps
  const kStallSeconds = 15;       // a file that brings nothing for this long has stopped
  const kSoundStartMs = 3000;     // a sound output not running by then is done without
  const kSoundlessShownMs = 8000; // how long the line that says so stays
  const kClockEveryMs = 200;      // how often the runner hears where the output's clock stands

  const $ = (id) => document.getElementById(id);
  let canvas = $('picture');
  const front = $('front');
  const progress = $('progress');
  const notice = $('notice');
  const terminal = $('terminal');
  const after = $('after');
  const fullscreenButton = $('fullscreen');
  const retry = $('retry');
  const keys = $('keys');
  const soundless = $('soundless');

  const params = new URLSearchParams(window.location.search);

  // ---- What the page has and what the show left ----------------------------------------

  // ?stall=S: how many seconds without a byte make a file stopped (for tests of slow hosts).
  const stallSeconds = Number(params.get('stall'));

  const page = {
    phase: 'loading',       // loading, preparing, ready (waiting for the start), running, ended, failed
    sources: null,          // the files being fetched (makeSources)
    stallMs: 1000 * (stallSeconds >= 1 && stallSeconds <= 600 ? stallSeconds : kStallSeconds),
    wasm: null,             // the compiled program, kept for every run
    workletUrl: 'zeb-audio.js',  // the sound output's module, from the bytes that came
    runnerUrl: 'zeb-show.js',    // the show's runner (zeb-show.js), likewise
    showUrl: 'zebweb.js',        // the show's own script, likewise
    files: { pack: null, music: null },  // ArrayBuffers, or null when the server had none
    fileNotes: [],          // what could not be fetched, said on the terminal with the show's text
    startWanted: false,     // the viewer asked to start before the page was ready
    run: null,              // the running show
    last: { tick: 0, order: 0, row: 0, loop: 0, scroll: 0, sceneStart: 0, dots: 0 },  // after the last pass
    figures: null,          // the output's figures after the last pass (zeb98.audio())
    ended: false,
    status: null,
    text: '',
    passFigures: [],        // each pass's [work, late, busy, at] for zeb98.timing(), latest last
    firstFrameMs: null,
    audio: null,            // the sound output, made at the first start (silent without one)
  };

  function say(element, text) { element.textContent = text; }

  function startWords() { return touch.on ? 'tap to start' : 'click or press a key to start'; }

  // One sentence in place of the start and the progress line; `retryable`: a try again can help.
  function fail(sentence, retryable = false) {
    page.phase = 'failed';
    say($('start'), '');
    say(progress, '');
    notice.hidden = false;
    say(notice, sentence);
    retry.hidden = !retryable;
  }

  // ---- Loading ---------------------------------------------------------------------------

  const canUnpack = typeof DecompressionStream === 'function';

  // The page's files, in the order they are fetched. Each ends done (its bytes are here),
  // missing (the server has no pack or music: the show itself then says what is missing), or
  // failed (the page cannot go on without it, or it stopped on the way). A stall is time with
  // no bytes, never a total time: a slow connection that keeps moving always gets there.
  // Each (the default pack and music too) also lies beside itself gzipped, as NAME.gz: where the
  // browser can unpack gzip itself, those are fetched, and any static host moves little more
  // than a third of the bytes, without a setting of its own.
  function makeSources() {
    const packed = (url) => (canUnpack ? `${url}.gz` : '');
    return [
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
  // the file as it is. Never throws: how it went is in the record.
  async function fetchSource(source) {
    if (source.packed) {
      const gave = await fetchFrom(source, source.packed);
      if (gave !== 'absent' || source.state === 'given') return;
    }
    await fetchFrom(source, source.url);
  }

  // Fetches one address into the source's record, watching for a stall all the way from the
  // request to the last byte; the bytes counted are those that cross the network (a gzipped
  // copy's). Never throws: how it went is in the record; 'absent' where a gzipped copy was not
  // there to be had.
  async function fetchFrom(source, url) {
    const packed = url !== source.url;
    const controller = new AbortController();
    Object.assign(source, { state: 'due', answered: false, got: 0, size: 0, bytes: null, problem: '', controller });
    let stalled = false;
    let timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => { stalled = true; controller.abort(); }, page.stallMs);
    };
    const parts = [];
    watch();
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
      progressShown();
      watch();
      if (response.body && response.body.getReader) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          parts.push(value);
          source.got += value.length;
          watch();
          progressShown();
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
          ? `${source.label} stopped arriving: nothing more came for ${page.stallMs / 1000} s after ${sofar(source)}`
          : `${source.label} did not arrive: the server sent nothing for ${page.stallMs / 1000} s`;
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
  // bytes it has brought; and it never says 100% while a file is still due.
  function progressShown() {
    if (page.phase !== 'loading') return;
    let got = 0, total = 0, answered = true, complete = true;
    for (const source of page.sources) {
      got += source.got;
      total += Math.max(source.size, source.got);
      if (source.state === 'due' && !source.answered) answered = false;
      if (source.state !== 'done' && source.state !== 'given') complete = false;
    }
    if (!answered || total === 0) {
      say(progress, got > 0 ? `loading (${megabytes(got)})` : 'loading');
      return;
    }
    let percent = Math.floor((100 * got) / total);
    if (!complete) percent = Math.min(percent, 99);
    say(progress, `loading ${percent}%`);
  }

  // Fetches every file not yet here; what arrived in an earlier try is kept.
  // The front page while files are coming: no sentence, the start's words, the progress line.
  function showLoading() {
    page.phase = 'loading';
    notice.hidden = true;
    retry.hidden = true;
    say($('start'), page.startWanted ? 'starting as soon as it has loaded' : startWords());
    progressShown();
  }

  // Not ready yet: files coming, the program being prepared, or a file that did not come.
  function notReady() { return page.phase === 'loading' || page.phase === 'preparing' || page.phase === 'failed'; }

  function load() {
    showLoading();
    for (const source of page.sources) {
      if (source.state === 'done' || source.state === 'given' || source.controller) continue;
      fetchSource(source).then(settled, settled);
    }
  }

  // After each file: a failure is said at once (the others go on arriving, for the next try);
  // once all are in, the page makes the program ready.
  function settled() {
    if (page.phase !== 'loading' && page.phase !== 'failed') return;
    const failed = page.sources.filter((s) => s.state === 'failed');
    if (failed.length > 0) {
      loadFailed(failed);
      return;
    }
    if (page.sources.some((s) => s.state === 'due')) return;
    prepare().catch((error) => fail(`The show could not be prepared: ${error.message}`));
  }

  function loadFailed(failed) {
    const names = failed.map((s) => s.problem);
    const replaceable = failed.every((s) => !s.needed);
    let sentence = `${names.join('; ')}.`;
    sentence += replaceable ? ' Try again, or give the file yourself (below).' : ' Try again.';
    fail(sentence, true);
  }

  // The page's two scripts run from the bytes that came; the program is compiled; then the
  // show can start.
  async function prepare() {
    page.phase = 'preparing';
    const source = (name) => page.sources.find((s) => s.name === name);
    const damaged = (s, why) => {
      Object.assign(s, { state: 'failed', bytes: null, problem: `${s.label} arrived damaged or incomplete (${why})` });
      loadFailed([s]);
    };
    for (const [name, ready] of [['audio', () => window.ZebStreamQueue], ['runner', () => window.ZebShowRunner],
                                 ['show', () => window.createZebShow]]) {
      const script = source(name);
      if (ready()) continue;
      const why = scriptDamage(script.bytes);
      if (why) { damaged(script, why); return; }
      if (!(await runScript(script)) || typeof ready() !== 'function') {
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
        fail(`This browser could not compile the show's program (${error.message}). A current browser can.`);
        return;
      }
    }
    page.workletUrl = source('audio').blobUrl || 'zeb-audio.js';
    page.runnerUrl = source('runner').blobUrl || 'zeb-show.js';
    page.showUrl = source('show').blobUrl || new URL('zebweb.js', window.location.href).href;
    const pack = source('pack'), music = source('music');
    page.files = { pack: pack.bytes, music: music.bytes };
    const missing = [pack, music].filter((s) => s.state === 'missing');
    page.fileNotes = missing.map((s) => s.note);
    page.phase = 'ready';
    say(progress, '');
    say($('start'), startWords());
    if (missing.length > 0) {
      notice.hidden = false;
      say(notice, `${missing.map((s) => s.problem).join('; ')}. Give the file yourself (below), or ` +
        'start without it and the show says what it misses.');
    }
    if (page.startWanted) start();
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

  // ---- Sound -----------------------------------------------------------------------------

  // The output: an AudioWorklet where the browser has one (secure pages), else a
  // ScriptProcessor on the page's thread. Both play a ZebStreamQueue and report as it plays.
  // Where neither is running within kSoundStartMs (no sound device, a browser that never lets
  // its context run, a module that does not load), the show plays without sound on the page's
  // clock, as the native show does without a device; a line says so.
  async function makeAudio() {
    const opened = { context: null };
    try {
      const audio = await within(kSoundStartMs, openAudio(opened));
      return audio;
    } catch (error) {
      if (opened.context) opened.context.close().catch(() => {});
      return silentAudio(error && error.message ? error.message : String(error));
    }
  }

  // `promise`, or a rejection once `ms` have passed.
  function within(ms, promise) {
    let timer = 0;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the sound output did not start')), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  async function openAudio(opened) {
    const Context = window.AudioContext || window.webkitAudioContext;
    let context;
    try {
      context = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (error) {
      context = new Context();
    }
    opened.context = context;
    const audio = { silent: false, context, rate: context.sampleRate, generation: 0, node: null, queue: null };
    const resumed = context.resume();
    if (context.audioWorklet && typeof AudioWorkletNode === 'function' && !params.has('noworklet')) {
      await context.audioWorklet.addModule(page.workletUrl);
      audio.node = new AudioWorkletNode(context, 'zeb-stream',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    } else {
      // No worklet: the stream is played here, on the page's thread, from what the runner sends.
      audio.queue = new window.ZebStreamQueue();
      audio.node = context.createScriptProcessor(1024, 0, 2);
      audio.node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        const left = out.getChannelData(0), right = out.getChannelData(1);
        const frame = Math.round(event.playbackTime * audio.rate);
        audio.queue.fill(left, right);
        // These frames are heard from playbackTime on; the report names where they end.
        toRunner({ type: 'report', report: audio.queue.report(frame + left.length) });
      };
    }
    audio.node.connect(context.destination);
    await resumed;
    await clockMoves(context);
    return audio;
  }

  // Resolves once the context's clock has moved: a context that says 'running' but is never
  // pulled by a device would hold the show at its first tick.
  function clockMoves(context) {
    const from = context.currentTime;
    return new Promise((resolve) => {
      const look = () => (context.currentTime !== from ? resolve() : setTimeout(look, 10));
      look();
    });
  }

  // The output without a device: the runner drops what it renders and hears the stream at the
  // pace of its clock.
  function silentAudio(why) {
    return { silent: true, why, context: null, rate: 48000, generation: 0, node: null, queue: null };
  }

  function saySoundless() {
    soundless.hidden = false;
    soundless.classList.add('shown');
    setTimeout(() => soundless.classList.remove('shown'), kSoundlessShownMs);
  }

  // The frame of the context being heard now: the output's own timestamp moved on by the page's
  // clock since it was taken (it already holds the output's latency).
  function heardContextFrame(audio) {
    const context = audio.context;
    if (typeof context.getOutputTimestamp === 'function') {
      const stamp = context.getOutputTimestamp();
      if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
        const since = Math.max(0, performance.now() - stamp.performanceTime) / 1000;
        return (stamp.contextTime + since) * audio.rate;
      }
    }
    return (context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0)) * audio.rate;
  }

  // The output's side of a run, as the runner is told it: a worklet gets one end of a channel
  // and the runner the other; a ScriptProcessor plays here what the runner sends; a silent
  // output is the runner's alone.
  function outputFor(audio) {
    const spec = { kind: 'silent', rate: audio.rate, generation: audio.generation };
    if (audio.silent) return { spec, transfer: [] };
    if (audio.queue) return { spec: { ...spec, kind: 'page' }, transfer: [] };
    const channel = new MessageChannel();
    audio.node.port.postMessage({ type: 'port', port: channel.port1 }, [channel.port1]);
    return { spec: { ...spec, kind: 'port', port: channel.port2 }, transfer: [channel.port2] };
  }

  // Where the output's clock stands against the absolute time, for the runner's sense of what
  // is heard now; sent at the start and every kClockEveryMs.
  function sendClock(run) {
    const audio = page.audio;
    if (run.over || !audio || audio.silent) return;
    run.send({ type: 'clock', contextFrame: heardContextFrame(audio), at: performance.timeOrigin + performance.now() });
  }

  // What the runner sends a ScriptProcessor output.
  function toQueue(message) {
    const queue = page.audio && page.audio.queue;
    if (!queue) return;
    if (message.type === 'data') queue.push(message.samples);
    else if (message.type === 'flush') queue.flush();
    else if (message.type === 'stop') queue.stop();
    else if (message.type === 'reset') queue.reset(message.generation);
  }

  function toRunner(message) {
    if (page.run && !page.run.over && page.run.send) page.run.send(message);
  }

  // ---- The picture -----------------------------------------------------------------------

  // The picture's place in device pixels, as the show's window would fit it (the runner has
  // the program that knows how); the answer places the canvas.
  function fitPicture() {
    const run = page.run;
    if (!run || run.over || !run.started) return;
    run.send({ type: 'fit', ...fitSize(run) });
  }

  function fitSize(run) {
    const ratio = window.devicePixelRatio || 1;
    const area = pictureArea();
    run.fitting = { area, ratio, width: Math.round(area.width * ratio), height: Math.round(area.height * ratio) };
    return { width: run.fitting.width, height: run.fitting.height };
  }

  function placePicture(run, { width, height, rect }) {
    const fitting = run.fitting;
    if (!fitting || fitting.width !== width || fitting.height !== height) return;  // a later size is due
    const { area, ratio } = fitting;
    run.pictureHeight = rect[3];
    canvas.style.left = `${area.left + rect[0] / ratio}px`;
    canvas.style.top = `${area.top + rect[1] / ratio}px`;
    canvas.style.width = `${rect[2] / ratio}px`;
    canvas.style.height = `${rect[3] / ratio}px`;
  }

  // The room the picture has: the window, less the on-screen keys where they show (below the
  // picture upright, beside it sideways; they never cover it).
  function pictureArea() {
    const area = { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
    const upright = window.innerHeight >= window.innerWidth;
    keys.classList.toggle('below', upright);
    keys.classList.toggle('beside', !upright);
    if (!keys.classList.contains('shown')) return area;
    const box = keys.getBoundingClientRect();
    if (upright) area.height = Math.max(0, box.top);
    else area.width = Math.max(0, box.left);
    return area;
  }

  // A new canvas for a run: one given to a worker stays the worker's.
  function freshCanvas() {
    const next = document.createElement('canvas');
    next.id = 'picture';
    next.width = kWidth;
    next.height = kHeight;
    canvas.replaceWith(next);
    canvas = next;
    return next;
  }

  // Text mode shows the terminal (the mode switch clears it, as the BIOS clears the screen);
  // a graphics mode shows the canvas.
  function showMode(text) {
    if (text) {
      page.text = '';
      say(terminal, '');
      canvas.style.display = 'none';
      terminal.style.display = 'block';
    } else {
      terminal.style.display = 'none';
      canvas.style.display = 'block';
      fitPicture();
    }
  }

  // ---- Running the show ------------------------------------------------------------------

  // The show runs in a worker where the browser can hand it the canvas; elsewhere (or with
  // ?worker=0) on the page's thread, with the same runner.
  const inWorker = params.get('worker') !== '0' && typeof Worker === 'function' &&
    typeof OffscreenCanvas === 'function' && typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function';

  // Starts the show (never throws: what goes wrong is said on the page).
  function start(files) {
    startShow(files).catch((error) => {
      if (page.run && !page.run.over) crashed(page.run, error);
      else fail(`The show could not start: ${error && error.message ? error.message : String(error)}`);
    });
  }

  async function startShow(files) {
    if (notReady()) {
      page.startWanted = true;
      if (page.phase !== 'failed') say($('start'), 'starting as soon as it has loaded');
      return;
    }
    if (page.phase !== 'ready' && page.phase !== 'ended') return;
    page.startWanted = false;
    if (files) {
      if (files.pack) page.files.pack = files.pack;
      if (files.music) page.files.music = files.music;
    }
    page.phase = 'running';
    const clicked = performance.timeOrigin + performance.now();
    // A silent output is tried again at the next start: the device may be there by now.
    if (page.audio && !page.audio.silent) {
      try {
        await within(kSoundStartMs, page.audio.context.resume());
      } catch (error) {
        page.audio.context.close().catch(() => {});
        page.audio = silentAudio(error.message);
      }
    } else {
      page.audio = await makeAudio();
    }
    if (page.audio.silent) saySoundless();
    else soundless.hidden = true;
    if (window.zebMedia) window.zebMedia.playing();  // the system's media controls (zeb-media.js)
    page.audio.generation += 1;
    page.figures = { rendered: 0, played: 0, queued: 0, underruns: 0, missing: 0 };

    page.ended = false;
    page.status = null;
    page.passFigures = [];
    page.firstFrameMs = null;
    page.last = { tick: 0, order: 0, row: 0, loop: 0, scroll: 0, sceneStart: 0, dots: 0 };
    front.style.display = 'none';
    after.style.display = 'none';
    fullscreenButton.style.display = canFullscreen ? 'block' : 'none';
    showMode(true);

    endRunner(page.run);
    const run = { over: false, started: false, passes: 0, keyWait: false, pictureHeight: 200, fitting: null,
                  send: null, worker: null, clockTimer: 0, questions: new Map(), nextQuestion: 1 };
    page.run = run;
    const target = freshCanvas();
    const receive = (message) => fromRunner(run, message);
    let surface = target;
    if (inWorker) {
      const worker = new Worker(page.runnerUrl);
      worker.onmessage = (event) => receive(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        crashed(run, new Error(event.message || 'the show\'s worker failed'));
      };
      run.worker = worker;
      run.send = (message, transfer) => worker.postMessage(message, transfer || []);
      surface = target.transferControlToOffscreen();
    } else {
      const runner = window.ZebShowRunner((message) => queueMicrotask(() => receive(message)));
      run.send = (message) => queueMicrotask(() => runner.receive(message));
    }
    const output = outputFor(page.audio);
    run.send({ type: 'start', showUrl: page.showUrl, wasm: page.wasm, pack: page.files.pack, music: page.files.music,
               card: params.get('card'), canvas: surface, audio: output.spec, clicked },
             [...(surface === target ? [] : [surface]), ...output.transfer]);
    run.started = true;
    keysShown();
    keepScreenOn();
    if (!page.audio.silent) {
      sendClock(run);
      run.clockTimer = setInterval(() => sendClock(run), kClockEveryMs);
    }
  }

  // A run that is over or replaced stops for good: its worker goes, and with it its memory.
  function endRunner(run) {
    if (!run) return;
    run.over = true;
    run.gone = true;
    clearInterval(run.clockTimer);
    if (run.worker) run.worker.terminate();
    else if (run.send) run.send({ type: 'stop' });
    for (const resolve of run.questions.values()) resolve(null);
    run.questions.clear();
  }

  // What the runner tells the page.
  function fromRunner(run, message) {
    if (page.run !== run) return;
    switch (message.type) {
      case 'pass': passShown(run, message); break;
      case 'text': if (!run.over) { page.text += message.text; terminal.textContent = page.text; } break;
      case 'mode': if (!run.over) showMode(message.text); break;
      case 'fit': placePicture(run, message); break;
      case 'keyWait': run.keyWait = message.on; break;
      case 'snapshot':
        answered(run, message.id, message.data
          ? { width: kWidth, height: kHeight, data: new Uint8ClampedArray(message.data), ...message.state } : null);
        break;
      case 'probe': answered(run, message.id, message.ms); break;
      case 'ended':
        if (message.audio) page.figures = message.audio;
        showEnded(run, message.status);
        break;
      default: toQueue(message);
    }
  }

  function answered(run, id, value) {
    const resolve = run.questions.get(id);
    run.questions.delete(id);
    if (resolve) resolve(value);
  }

  // A pass presented: its state, the output's figures and the pass's work, in the runner's
  // order (zeb-show.js, sendPass).
  function passShown(run, { v }) {
    if (run.over) return;
    run.passes = v[0];
    page.last = { tick: v[1], order: v[2], row: v[3], loop: v[4], scroll: v[5], sceneStart: v[6], dots: v[7] };
    page.figures = { rendered: v[8], played: v[9], queued: v[10], underruns: v[11], missing: v[12] };
    if (!Number.isNaN(v[13])) {
      const figures = page.passFigures;
      figures.push([v[13], v[15], v[16], v[17]]);
      if (figures.length > kMostPassTimes) figures.splice(0, figures.length - kMostPassTimes);
    }
    page.firstFrameMs = Number.isNaN(v[14]) ? null : v[14];
  }

  function showEnded(run, status) {
    if (run.over) return;
    run.over = true;
    clearInterval(run.clockTimer);
    page.ended = true;
    page.status = status;
    page.phase = 'ended';
    canvas.style.display = 'none';
    terminal.style.display = 'block';
    // What the page could not fetch, after the show's own words about it.
    if (page.fileNotes.length > 0 && page.text !== '' && !page.text.endsWith('\n')) page.text += '\n';
    for (const note of page.fileNotes) page.text += `${note}\n`;
    terminal.textContent = page.text;
    fullscreenButton.style.display = 'none';
    after.style.display = 'block';
    keysShown();
    letScreenOff();
  }

  // Should the program or its worker break (they should not), the page says so instead of
  // hanging.
  function crashed(run, error) {
    page.text += `\nthe show stopped: ${error && error.message ? error.message : String(error)}\n`;
    showEnded(run, 1);
    endRunner(run);
  }

  // ---- The viewer's input ----------------------------------------------------------------

  let swallowEnterUp = false;

  // The keys the show acts on (its keys in the README), by DOM code.
  const kShowKeys = new Set(['Escape', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'ArrowUp',
    'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', 'Numpad1', 'Numpad2', 'Numpad3', 'Numpad7',
    'Numpad8', 'Numpad9']);

  function running() { return page.run && !page.run.over && page.run.started; }

  // Element fullscreen, where the browser has it (not the iPhone's Safari: no button there).
  const canFullscreen = Boolean(document.fullscreenEnabled && document.documentElement.requestFullscreen);

  function toggleFullscreen() {
    if (!canFullscreen) return;
    if (document.fullscreenElement) {
      if (document.exitFullscreen) document.exitFullscreen().catch(() => {});
      return;
    }
    // A phone turns sideways for the picture, where the browser allows it (a refusal is fine).
    const sideways = () => {
      const orientation = screen.orientation;
      if (touch.on && orientation && typeof orientation.lock === 'function') orientation.lock('landscape').catch(() => {});
    };
    document.documentElement.requestFullscreen().then(sideways).catch(() => {});
  }

  // A key to the show: the runner gives it to the console when that waits for one (then true:
  // the page keeps it from the browser), else to the keyboard. `byte` is what the console reads.
  function showKey(run, code, byte, down, repeat) {
    run.send({ type: 'key', code, byte, down, repeat });
    return down && run.keyWait;
  }

  function onKey(event, down) {
    if (!running()) {
      if (down && !event.repeat && !['Shift', 'Control', 'Alt', 'Meta'].includes(event.key) &&
          (page.phase === 'ready' || page.phase === 'loading')) {
        event.preventDefault();
        start();
      }
      return;
    }
    const run = page.run;
    // The page's own keys, as the window's in the native show: F11 and Alt+Enter.
    if (event.code === 'F11') {
      event.preventDefault();
      if (down && !event.repeat) toggleFullscreen();
      return;
    }
    if (event.code === 'Enter' || event.code === 'NumpadEnter') {
      if (down && event.altKey) {
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        swallowEnterUp = true;
        return;
      }
      if (!down && swallowEnterUp) { swallowEnterUp = false; event.preventDefault(); return; }
    }
    const byte = event.key.length === 1 ? event.key.charCodeAt(0) & 0xFF :
      event.key === 'Enter' ? 13 : event.key === 'Escape' ? 27 : 32;
    if (showKey(run, event.code, byte, down, event.repeat)) {
      event.preventDefault();
      return;
    }
    // Every key reaches the show's keyboard, but only the keys the show uses are kept from the
    // browser (F1 help, F3 find, F5 reload, arrows scrolling ...), and with Ctrl, Alt or the
    // system key held none is: F12's developer tools and Alt+Left's Back stay the browser's.
    if (kShowKeys.has(event.code) && !event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
  }

  window.addEventListener('keydown', (event) => onKey(event, true), true);
  window.addEventListener('keyup', (event) => onKey(event, false), true);

  window.addEventListener('wheel', (event) => {
    if (!running()) return;
    event.preventDefault();
    page.run.send({ type: 'wheel', deltaY: event.deltaY, deltaMode: event.deltaMode });
  }, { passive: false });

  // Pointer motion (the mouse, and a finger dragged on a touch screen) in device pixels over
  // the picture's height, as the native window counts it.
  let touchY = null;
  let hideTimer = 0;
  window.addEventListener('pointermove', (event) => {
    if (!running() || onScreenKeys(event)) return;
    const ratio = window.devicePixelRatio || 1;
    let dy = event.movementY;
    if (event.pointerType === 'touch') {
      if (touchY === null) { touchY = event.clientY; return; }
      // The text follows the finger, as a phone's own scrolling does: a finger moved up brings
      // up what follows. The browser scrolls a row for two mickeys, and a row is a line of the
      // picture, so a finger's picture line is two mickeys. No flick: the text stops with it.
      dy = -2 * (event.clientY - touchY);
      touchY = event.clientY;
    }
    const pixels = Math.round(dy * ratio);
    if (pixels !== 0) page.run.send({ type: 'motion', dy: pixels, height: page.run.pictureHeight });
    fullscreenButton.classList.add('shown');
    document.body.style.cursor = '';
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      fullscreenButton.classList.remove('shown');
      if (running()) document.body.style.cursor = 'none';
    }, 2000);
  });
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    useTouch();
    touchY = onScreenKeys(event) ? null : event.clientY;
  });
  window.addEventListener('pointerup', () => { touchY = null; });
  window.addEventListener('pointercancel', () => { touchY = null; });
  window.addEventListener('touchmove', (event) => { if (running()) event.preventDefault(); }, { passive: false });

  front.addEventListener('click', (event) => {
    if (event.target.closest('#own') || event.target.closest('#retry')) return;
    start();
  });
  retry.addEventListener('click', (event) => {
    event.stopPropagation();
    retry.blur();
    if (page.phase === 'failed') load();
  });
  fullscreenButton.addEventListener('click', () => { fullscreenButton.blur(); toggleFullscreen(); });
  $('again').addEventListener('click', () => again());
  window.addEventListener('resize', fitPicture);
  document.addEventListener('fullscreenchange', fitPicture);

  function again() {
    if (page.phase !== 'ended') return;
    start();
  }

  // ---- A touch screen ---------------------------------------------------------------------

  // Used by touch (a touch, or a coarse pointer): the words for it and the show's keys on the
  // screen, which a phone has not. Never on a desktop with only a mouse.
  const touch = { on: false };
  const kScreenKeys = [['Escape', 'Escape', 'Esc'], ['F1', 'F1', 'F1'], ['F2', 'F2', 'F2'],
    ['F3', 'F3', 'F3'], ['F4', 'F4', 'F4'], ['F5', 'F5', 'F5'], ['F6', 'F6', 'F6'], ['F7', 'F7', 'F7'],
    ['F8', 'F8', 'F8'], ['Home', 'Home', 'Home'], ['PageUp', 'Page Up', 'PgUp'],
    ['PageDown', 'Page Down', 'PgDn'], ['End', 'End', 'End']];

  for (const [code, name, label] of kScreenKeys) {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.textContent = label;
    button.dataset.code = code;
    button.setAttribute('aria-label', name);
    keys.appendChild(button);
  }

  function useTouch() {
    if (touch.on) return;
    touch.on = true;
    document.body.classList.add('touch');
    const words = $('start');
    if (words.textContent === 'click or press a key to start') say(words, startWords());
    // Beside the keys, where a finger finds it, rather than faded in a corner.
    keys.appendChild(fullscreenButton);
    keysShown();
  }

  // The keys show while the show runs on a touch screen; the picture makes room for them.
  function keysShown() {
    const shown = touch.on && Boolean(running());
    keys.classList.toggle('shown', shown);
    if (!shown) for (const button of keys.querySelectorAll('.down')) button.classList.remove('down');
    fitPicture();
  }

  function onScreenKeys(event) { return Boolean(event.target && event.target.closest && event.target.closest('#keys')); }

  // Down while the finger is on it, up when it lifts (a quick tap is kept for one pass by the
  // host, as a quick key tap); as a key of the keyboard, without its repeat.
  function pressScreenKey(button, down) {
    if (!button.dataset.code || button.classList.contains('down') === down) return;
    button.classList.toggle('down', down);
    if (running()) showKey(page.run, button.dataset.code, button.dataset.code === 'Escape' ? 27 : 32, down, false);
  }

  const screenKey = (event) => (event.target.closest ? event.target.closest('#keys button[data-code]') : null);
  keys.addEventListener('pointerdown', (event) => {
    const button = screenKey(event);
    if (!button) return;
    event.preventDefault();
    if (button.setPointerCapture) button.setPointerCapture(event.pointerId);
    pressScreenKey(button, true);
  });
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    keys.addEventListener(name, (event) => { const button = screenKey(event); if (button) pressScreenKey(button, false); });
  }
  // A screen reader's activation comes as a click alone: a tap of the key.
  keys.addEventListener('click', (event) => {
    const button = screenKey(event);
    if (!button || event.detail !== 0) return;
    pressScreenKey(button, true);
    pressScreenKey(button, false);
  });

  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();
  window.addEventListener('touchstart', useTouch, { passive: true, capture: true });

  // The screen stays on while the show runs. The browser lets the lock go when the page is
  // hidden, so it is asked for again when the page comes back; where there is no such lock,
  // nothing is said.
  const wake = { lock: null };

  function keepScreenOn() {
    if (!navigator.wakeLock || (wake.lock && !wake.lock.released)) return;
    navigator.wakeLock.request('screen').then((lock) => {
      if (running()) wake.lock = lock;
      else lock.release().catch(() => {});
    }).catch(() => {});
  }

  function letScreenOff() {
    const lock = wake.lock;
    wake.lock = null;
    if (lock && !lock.released) lock.release().catch(() => {});
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && running()) keepScreenOn();
  });

  // ---- Your own files --------------------------------------------------------------------

  // An XM module begins with its signature; anything else is taken for a pack, which the show
  // checks item by item.
  function isModule(bytes) {
    const signature = 'Extended Module: ';
    const head = new Uint8Array(bytes, 0, Math.min(bytes.byteLength, signature.length));
    return String.fromCharCode(...head) === signature;
  }

  async function useFiles(fileList) {
    const files = {};
    for (const file of fileList) {
      let bytes;
      try {
        bytes = await file.arrayBuffer();
      } catch (error) {
        continue;  // a file that cannot be read is no file given
      }
      if (isModule(bytes) || /\.xm$/i.test(file.name)) files.music = bytes;
      else files.pack = bytes;
    }
    if (!files.pack && !files.music) return;
    // A show that runs is left where it is; the new one starts in its place.
    if (page.run && !page.run.over) {
      endRunner(page.run);
      page.phase = 'ended';
    }
    page.fileNotes = [];
    // In place of the server's: a file still coming, stopped or missing is waited for no more.
    for (const name of ['pack', 'music']) {
      if (!files[name]) continue;
      const source = page.sources.find((s) => s.name === name);
      const controller = source.controller;
      Object.assign(source, { state: 'given', bytes: files[name], got: files[name].byteLength,
                              size: files[name].byteLength, problem: '', note: '' });
      if (controller) controller.abort();
    }
    // Browsers start sound only once the viewer has used the page, and a drop alone is not that.
    const activated = !navigator.userActivation || navigator.userActivation.hasBeenActive || page.audio;
    if (notReady()) {
      if (activated) page.startWanted = true;
      if (page.phase === 'failed') {
        showLoading();
        settled();
      }
      return;
    }
    if (!activated) {
      Object.assign(page.files, files);
      notice.hidden = true;
      say($('start'), startWords());
      return;
    }
    start(files);
  }

  window.addEventListener('dragover', (event) => { event.preventDefault(); });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length > 0) useFiles(event.dataTransfer.files);
  });
  const picker = $('files');
  $('choose').addEventListener('click', (event) => { event.stopPropagation(); picker.click(); });
  picker.addEventListener('change', () => { if (picker.files.length > 0) useFiles(picker.files); });

  // ---- Script API ------------------------------------------------------------------------

  // A question to the runner, answered in a message: a promise of the answer, or of null
  // without a runner.
  function askRunner(type) {
    const run = page.run;
    if (!run || !run.started || run.gone) return Promise.resolve(null);
    return new Promise((resolve) => {
      const id = run.nextQuestion++;
      run.questions.set(id, resolve);
      run.send({ type, id });
    });
  }

  window.zeb98 = {
    state() {
      return { pass: page.run ? page.run.passes : 0, ...page.last, ended: page.ended, status: page.status, phase: page.phase };
    },
    picture() { return askRunner('snapshot'); },
    text() { return page.text; },
    audio() {
      const audio = page.audio;
      if (!audio) return null;
      return { silent: audio.silent, rate: audio.rate, ...page.figures };
    },
    timing(last) {
      const n = last === undefined ? kMostPassTimes : Math.max(0, Math.floor(last));
      const kept = n === 0 ? [] : page.passFigures.slice(-n);
      const column = (i) => kept.map((figures) => figures[i]);
      return { passes: column(0), late: column(1), busy: column(2), at: column(3),
               firstFrameMs: page.firstFrameMs, worker: inWorker };
    },
    holdShow(ms) { toRunner({ type: 'stall', ms }); },
    slowShow(rate) { toRunner({ type: 'slow', rate }); },
    probeShow() { return askRunner('probe'); },
    start(files) { return start(files); },
    again() { return again(); },
    version: '@ZEB_VERSION@',
  };

  // ---- What the browser must have --------------------------------------------------------

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function') {
    fail('This browser cannot run WebAssembly, which the show is made of. Any current browser can.');
    return;
  }
  if (!(window.AudioContext || window.webkitAudioContext)) {
    fail('This browser has no Web Audio, which plays the show\'s music. Any current browser has.');
    return;
  }
  page.sources = makeSources();
  load();
  import('./zeb-offline.js').then((offline) => offline.keepOffline(window.zeb98), () => {});  // the site kept for offline visits
})();
