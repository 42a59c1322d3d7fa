// The page around the show: loads the program and its two files, waits for the viewer's first
// click or key (browsers start sound only after one), then runs the show (zebweb.js, the
// WebAssembly build of the show with its web host) with its picture on a canvas, its sound
// through Web Audio, the viewer's keys, mouse, wheel and touch, and at the end the text the
// show prints, as the terminal would show it.
//
// Script API (window.zeb98):
//   zeb98.state()   -> {pass, tick, order, row, loop, ended, status, scroll, sceneStart, dots, phase}
//                      pass: passes presented; tick: the frame clock; order, row: the music
//                      position; loop: the timeline's loop, 1 title, 2 particle ring, 3 and 4
//                      the browser's fade-ins, 5 browser, 6 closing scene; ended: the show has
//                      ended (status: its exit status, 0 normal, 1 after a fatal error);
//                      scroll: the browser's scroll position; sceneStart: the current scene's
//                      start tick; dots: the browser orbit's dots; phase: the page's (loading,
//                      ready, running, ended, failed).
//   zeb98.picture() -> {width: 320, height: 200, data: Uint8ClampedArray (RGBA), tick, ...}: the
//                      last picture shown with the state at its present, or null before the
//                      first.
//   zeb98.text()    -> the text the show printed since its last switch to text mode.
//   zeb98.audio()   -> {rate, rendered, played, queued, underruns, missing}: the sound output;
//                      underruns count stretches of 128 frames that found nothing to play.
//   zeb98.timing()  -> {passes: [ms of work of each pass, latest last], firstFrameMs}: the
//                      time from the start (click or key) to the first picture.
//   zeb98.start(files?) starts the show (files: {pack, music} as ArrayBuffers; default: the
//                      page's own), as a click does; zeb98.again() watches it again.
'use strict';

(() => {
  const kWidth = 320;
  const kHeight = 200;
  const kPictureBytes = kWidth * kHeight * 4;
  const kAheadFrames = 6144;      // how far the renderer keeps ahead of what is played (128 ms)
  const kMostPassTimes = 20000;   // the pass times kept for zeb98.timing()
  const kPackFile = 'pelsark.';   // the names the show opens, in its folder
  const kMusicFile = 'tovranic.xm';
  const kMostNameBytes = 64;      // room for the longest DOM key name

  const $ = (id) => document.getElementById(id);
  const canvas = $('picture');
  const context2d = canvas.getContext('2d');
  const image = context2d.createImageData(kWidth, kHeight);
  const front = $('front');
  const progress = $('progress');
  const notice = $('notice');
  const terminal = $('terminal');
  const after = $('after');
  const fullscreenButton = $('fullscreen');

  const params = new URLSearchParams(window.location.search);

  // ---- What the page has and what the show left ----------------------------------------

  const page = {
    phase: 'loading',       // loading, ready (waiting for the start), running, ended, failed
    wasm: null,             // the compiled program, kept for every run
    files: { pack: null, music: null },  // ArrayBuffers, or null when the server had none
    fileNotes: [],          // what could not be fetched, said on the terminal with the show's text
    startWanted: false,     // the viewer asked to start while the page was still loading
    run: null,              // the running show
    last: { tick: 0, order: 0, row: 0, loop: 0, scroll: 0, sceneStart: 0, dots: 0 },
    shown: null,            // the state at the present of the picture on the canvas
    ended: false,
    status: null,
    pictureShown: false,
    text: '',
    passTimes: [],
    firstFrameMs: null,
    audio: null,            // the Web Audio output, made at the first start
  };

  function say(element, text) { element.textContent = text; }

  function fail(sentence) {
    page.phase = 'failed';
    say($('start'), '');
    notice.hidden = false;
    say(notice, sentence);
  }

  // ---- Loading ---------------------------------------------------------------------------

  // Fetches `url` as an ArrayBuffer, telling `onBytes` how far it got. Null when the server
  // has no such file (the show then says what is missing), with a note of why.
  async function fetchBytes(url, onBytes) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      page.fileNotes.push(`could not fetch ${url}: ${error.message}`);
      return null;
    }
    if (!response.ok) {
      page.fileNotes.push(`could not fetch ${url}: HTTP ${response.status}`);
      return null;
    }
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !response.body.getReader) {
      const whole = await response.arrayBuffer();
      onBytes(whole.byteLength, whole.byteLength);
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      onBytes(got, total);
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes.buffer;
  }

  async function load() {
    const sources = [
      ['wasm', 'zebweb.wasm'],
      ['pack', params.get('pack') || 'pelsark.pack'],
      ['music', params.get('music') || 'tovranic.xm'],
    ];
    const got = new Map(sources.map(([name]) => [name, [0, 0]]));
    const show = () => {
      let done = 0, total = 0;
      for (const [bytes, size] of got.values()) { done += bytes; total += Math.max(size, bytes); }
      say(progress, total > 0 ? `loading ${Math.floor((100 * done) / total)}%` : 'loading');
    };
    show();
    const [wasmBytes, pack, music] = await Promise.all(sources.map(([name, url]) =>
      fetchBytes(url, (bytes, size) => { got.set(name, [bytes, size]); show(); })));
    if (wasmBytes === null) {
      fail(`The show's program could not be loaded (${page.fileNotes.join('; ')}).`);
      return;
    }
    try {
      page.wasm = await WebAssembly.compile(wasmBytes);
    } catch (error) {
      fail(`The show's program could not be compiled by this browser: ${error.message}`);
      return;
    }
    page.files = { pack, music };
    page.phase = 'ready';
    say(progress, '');
    if (page.startWanted) start(page.pendingFiles);
  }

  // ---- Sound -----------------------------------------------------------------------------

  // The output: an AudioWorklet where the browser has one (secure pages), else a
  // ScriptProcessor on the page's thread. Both play a ZebStreamQueue and report as it plays.
  async function makeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    let context;
    try {
      context = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (error) {
      context = new Context();
    }
    const audio = {
      context,
      rate: context.sampleRate,
      report: { played: 0, frame: 0, queued: 0, underruns: 0, missing: 0 },
      rendered: 0,
      generation: 0,
      post: null,
      flush: null,
      stop: null,
      reset: null,
    };
    const resumed = context.resume();
    if (context.audioWorklet && typeof AudioWorkletNode === 'function') {
      await context.audioWorklet.addModule('zeb-audio.js');
      const node = new AudioWorkletNode(context, 'zeb-stream',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      node.port.onmessage = (event) => {
        if (event.data.generation !== audio.generation) return;
        audio.report = event.data;
        pumpSound();
      };
      node.connect(context.destination);
      audio.post = (samples) => node.port.postMessage({ type: 'data', samples }, [samples.buffer]);
      audio.flush = () => node.port.postMessage({ type: 'flush' });
      audio.stop = () => node.port.postMessage({ type: 'stop' });
      audio.reset = () => node.port.postMessage({ type: 'reset', generation: audio.generation });
    } else {
      const queue = new window.ZebStreamQueue();
      const node = context.createScriptProcessor(1024, 0, 2);
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        const left = out.getChannelData(0), right = out.getChannelData(1);
        const frame = Math.round(event.playbackTime * audio.rate);
        queue.fill(left, right);
        // These frames are heard from playbackTime on; the report names where they end.
        audio.report = queue.report(frame + left.length);
        pumpSound();
      };
      node.connect(context.destination);
      audio.post = (samples) => queue.push(samples);
      audio.flush = () => { queue.flush(); audio.report = queue.report(audio.report.frame); };
      audio.stop = () => { queue.stop(); audio.report = queue.report(audio.report.frame); };
      audio.reset = () => { queue.reset(audio.generation); audio.report = queue.report(0); };
    }
    await resumed;
    return audio;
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

  // The stream frame being heard now: the output's last report, moved on by the context's clock.
  function heardStreamFrame(audio) {
    const report = audio.report;
    const heard = report.played + (heardContextFrame(audio) - report.frame);
    return Math.max(0, Math.min(heard, report.played + report.queued));
  }

  // Timers and position follow what is heard; the renderer keeps kAheadFrames ahead of what
  // the output has played.
  function pumpSound() {
    const run = page.run;
    if (!run || run.over) return;
    const audio = page.audio;
    const want = Math.max(0, kAheadFrames - (audio.rendered - audio.report.played));
    const got = run.module._zeb_web_sound_pump(heardStreamFrame(audio), want);
    if (got > 0) {
      const from = run.soundBuffer >> 2;
      audio.post(run.module.HEAPF32.slice(from, from + got * 2));
      audio.rendered += got;
    }
  }

  // ---- The picture -----------------------------------------------------------------------

  function fitPicture() {
    const run = page.run;
    if (!run || run.over) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(window.innerWidth * ratio);
    const height = Math.round(window.innerHeight * ratio);
    const m = run.module;
    m._zeb_web_fit(width, height, run.scratch);
    const rect = m.HEAP32.subarray(run.scratch >> 2, (run.scratch >> 2) + 4);
    run.pictureHeight = rect[3];
    canvas.style.left = `${rect[0] / ratio}px`;
    canvas.style.top = `${rect[1] / ratio}px`;
    canvas.style.width = `${rect[2] / ratio}px`;
    canvas.style.height = `${rect[3] / ratio}px`;
  }

  function showPicture(module, pointer) {
    if (pointer === 0) {
      image.data.fill(0);
    } else {
      image.data.set(module.HEAPU8.subarray(pointer, pointer + kPictureBytes));
    }
    context2d.putImageData(image, 0, 0);
    page.pictureShown = pointer !== 0 || page.pictureShown;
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

  function writeFile(module, name, bytes) {
    if (bytes) module.FS.writeFile(name, new Uint8Array(bytes));
  }

  async function start(files) {
    if (page.phase === 'loading') { page.startWanted = true; say($('start'), 'starting as soon as it has loaded'); return; }
    if (page.phase !== 'ready' && page.phase !== 'ended') return;
    if (files) {
      if (files.pack) page.files.pack = files.pack;
      if (files.music) page.files.music = files.music;
    }
    page.phase = 'running';
    const clicked = performance.now();
    if (!page.audio) {
      try {
        page.audio = await makeAudio();
      } catch (error) {
        fail(`This browser could not start its sound (Web Audio): ${error.message}`);
        return;
      }
    } else {
      await page.audio.context.resume();
    }
    page.audio.generation += 1;
    page.audio.reset();
    page.audio.rendered = 0;
    page.audio.report = { generation: page.audio.generation, played: 0, frame: 0, queued: 0, underruns: 0, missing: 0 };

    page.ended = false;
    page.status = null;
    page.pictureShown = false;
    page.passTimes = [];
    page.firstFrameMs = null;
    page.last = { tick: 0, order: 0, row: 0, loop: 0, scroll: 0, sceneStart: 0, dots: 0 };
    page.shown = page.last;
    image.data.fill(0);
    front.style.display = 'none';
    after.style.display = 'none';
    fullscreenButton.style.display = 'block';
    showMode(true);

    const run = { module: null, over: false, passes: 0, wake: null, workStart: 0, keyWait: null,
                  scratch: 0, name: 0, soundBuffer: 0, pictureHeight: 200, decoder: new TextDecoder() };
    page.run = run;
    const zebPage = {
      picture: (pointer) => { if (!run.over) showPicture(run.module, pointer); },
      mode: (text) => { if (!run.over) showMode(text); },
      sleepUntil: (deadline, wakeUp) => passEnded(run, deadline, wakeUp),
      consoleKey: (wakeUp) => { run.keyWait = wakeUp; },
      audioRate: () => page.audio.rate,
      audioFlush: () => page.audio.flush(),
    };
    const printed = (byte) => {
      if (run.over || byte === null) return;
      const text = run.decoder.decode(new Uint8Array([byte]), { stream: true });
      if (text) { page.text += text; terminal.textContent = page.text; }
    };
    const module = await window.createZebShow({
      noInitialRun: true,
      zebPage,
      stdout: printed,
      stderr: printed,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(page.wasm, imports).then((instance) => receive(instance));
        return {};
      },
      onExit: (status) => showEnded(run, status),
      // ?card=NAME: another emulated video card, as ZEB_VIDEO_CARD natively (set before the C
      // library reads its environment).
      preRun: [(m) => { if (params.get('card')) m.ENV.ZEB_VIDEO_CARD = params.get('card'); }],
    });
    if (run.over) return;
    run.module = module;
    run.scratch = module._malloc(32);
    run.name = module._malloc(kMostNameBytes);
    run.soundBuffer = module._zeb_web_sound_buffer();
    writeFile(module, kPackFile, page.files.pack);
    writeFile(module, kMusicFile, page.files.music);
    run.clicked = clicked;
    run.workStart = performance.now();
    try {
      module.callMain([]);
    } catch (error) {
      if (!isExit(error)) crashed(run, error);
    }
  }

  function isExit(error) { return error && (error.name === 'ExitStatus' || error === 'unwind'); }

  // The end of a pass: the picture is on the canvas. Sound and timers are served as the show
  // goes back to the event loop, and the show goes on at its next slot.
  function passEnded(run, deadline, wakeUp) {
    if (run.over) return;
    const now = performance.now();
    // The first call ends the start-up as well as the first pass: it is not a pass's work.
    if (run.passes > 0) {
      const times = page.passTimes;
      times.push(now - run.workStart);
      if (times.length > kMostPassTimes) times.splice(0, times.length - kMostPassTimes);
    }
    run.passes += 1;
    if (page.firstFrameMs === null && page.pictureShown) page.firstFrameMs = now - run.clicked;
    readState(run);
    page.shown = page.last;
    setTimeout(() => {
      if (run.over) return;
      pumpSound();
      run.workStart = performance.now();
      try {
        wakeUp();
      } catch (error) {
        if (!isExit(error)) crashed(run, error);
      }
    }, Math.max(0, deadline - now));
  }

  function readState(run) {
    const m = run.module;
    m._zeb_web_state(run.scratch);
    const values = m.HEAP32.subarray(run.scratch >> 2, (run.scratch >> 2) + 7);
    page.last = { tick: values[0], order: values[1], row: values[2], loop: values[3], scroll: values[4],
                  sceneStart: values[5], dots: values[6] };
  }

  function showEnded(run, status) {
    if (run.over) return;
    run.over = true;
    page.audio.stop();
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
  }

  // Should the program itself break (it should not), the page says so instead of hanging.
  function crashed(run, error) {
    page.text += `\nthe show stopped: ${error && error.message ? error.message : String(error)}\n`;
    showEnded(run, 1);
  }

  // ---- The viewer's input ----------------------------------------------------------------

  let swallowEnterUp = false;

  // The key's DOM name as a C string in the program's memory (ASCII, as every such name is).
  // Not through ccall: while the show sleeps, ccall waits for it to end.
  function writeName(run, name) {
    const heap = run.module.HEAPU8;
    const length = Math.min(name.length, kMostNameBytes - 1);
    for (let i = 0; i < length; ++i) heap[run.name + i] = name.charCodeAt(i) & 0x7F;
    heap[run.name + length] = 0;
    return run.name;
  }

  function running() { return page.run && !page.run.over && page.run.module; }

  function toggleFullscreen() {
    const element = document.documentElement;
    if (document.fullscreenElement) {
      if (document.exitFullscreen) document.exitFullscreen().catch(() => {});
    } else if (element.requestFullscreen) {
      element.requestFullscreen().catch(() => {});
    }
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
    if (down && run.keyWait) {
      const wake = run.keyWait;
      run.keyWait = null;
      const byte = event.key.length === 1 ? event.key.charCodeAt(0) & 0xFF :
        event.key === 'Enter' ? 13 : event.key === 'Escape' ? 27 : 32;
      event.preventDefault();
      setTimeout(() => { try { wake(byte); } catch (error) { if (!isExit(error)) crashed(run, error); } }, 0);
      return;
    }
    const taken = run.module._zeb_web_key(writeName(run, event.code), down ? 1 : 0, event.repeat ? 1 : 0);
    // The show's keys are the show's (F1 help, F3 find, F5 reload, arrows scrolling ...), but
    // with Ctrl or the system key held they stay the browser's.
    if (taken && !event.ctrlKey && !event.metaKey) event.preventDefault();
  }

  window.addEventListener('keydown', (event) => onKey(event, true), true);
  window.addEventListener('keyup', (event) => onKey(event, false), true);

  window.addEventListener('wheel', (event) => {
    if (!running()) return;
    event.preventDefault();
    page.run.module._zeb_web_wheel(event.deltaY, event.deltaMode);
  }, { passive: false });

  // Pointer motion (the mouse, and a finger dragged on a touch screen) in device pixels over
  // the picture's height, as the native window counts it.
  let touchY = null;
  let hideTimer = 0;
  window.addEventListener('pointermove', (event) => {
    if (!running()) return;
    const ratio = window.devicePixelRatio || 1;
    let dy = event.movementY;
    if (event.pointerType === 'touch') {
      if (touchY === null) { touchY = event.clientY; return; }
      dy = event.clientY - touchY;
      touchY = event.clientY;
    }
    const pixels = Math.round(dy * ratio);
    if (pixels !== 0) page.run.module._zeb_web_motion(pixels, page.run.pictureHeight);
    fullscreenButton.classList.add('shown');
    document.body.style.cursor = '';
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      fullscreenButton.classList.remove('shown');
      if (running()) document.body.style.cursor = 'none';
    }, 2000);
  });
  window.addEventListener('pointerdown', (event) => { if (event.pointerType === 'touch') touchY = event.clientY; });
  window.addEventListener('pointerup', () => { touchY = null; });
  window.addEventListener('pointercancel', () => { touchY = null; });
  window.addEventListener('touchmove', (event) => { if (running()) event.preventDefault(); }, { passive: false });

  front.addEventListener('click', (event) => {
    if (event.target.closest('#own')) return;
    start();
  });
  fullscreenButton.addEventListener('click', () => { fullscreenButton.blur(); toggleFullscreen(); });
  $('again').addEventListener('click', () => again());
  window.addEventListener('resize', fitPicture);
  document.addEventListener('fullscreenchange', fitPicture);

  function again() {
    if (page.phase !== 'ended') return;
    start();
  }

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
      const bytes = await file.arrayBuffer();
      if (isModule(bytes) || /\.xm$/i.test(file.name)) files.music = bytes;
      else files.pack = bytes;
    }
    if (!files.pack && !files.music) return;
    // A show that runs is left where it is; the new one starts in its place.
    if (page.run && !page.run.over) {
      page.run.over = true;
      page.phase = 'ended';
    }
    page.fileNotes = [];
    if (page.phase === 'loading') {
      page.startWanted = true;
      page.pendingFiles = files;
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

  window.zeb98 = {
    state() {
      if (running() && page.run.module) readState(page.run);
      return { pass: page.run ? page.run.passes : 0, ...page.last, ended: page.ended, status: page.status, phase: page.phase };
    },
    picture() {
      if (!page.pictureShown) return null;
      return { width: kWidth, height: kHeight, data: new Uint8ClampedArray(image.data), ...page.shown };
    },
    text() { return page.text; },
    audio() {
      const audio = page.audio;
      if (!audio) return null;
      const r = audio.report;
      return { rate: audio.rate, rendered: audio.rendered, played: r.played, queued: r.queued,
               underruns: r.underruns, missing: r.missing };
    },
    timing() { return { passes: page.passTimes.slice(), firstFrameMs: page.firstFrameMs }; },
    start(files) { return start(files); },
    again() { return again(); },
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
  if (typeof window.createZebShow !== 'function') {
    fail('The show\'s program (zebweb.js) could not be loaded.');
    return;
  }
  load();
})();
