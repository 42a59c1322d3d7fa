// The page around the show: fetches the program, the runner, the sound output's script and the
// two files (and says in one sentence which did not come, and why), waits for the viewer's first
// click or key (browsers start sound only after one), then runs the show (zebweb.js, the
// WebAssembly build of the show with its web host) through its runner (zeb-show.js: in a worker
// with the canvas, where the browser allows it), with its sound through Web Audio (or, without
// a sound output, silently on the runner's clock), the viewer's keys, mouse, wheel and touch,
// and at the end the text the show prints, as the terminal would show it.
// This script, the last index.html runs, holds the page's record, the run's life and the script
// API; the page's other scripts share its object, zeb98Page.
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
  const Z = self.zeb98Page;
  // Every other script of the page's came (else index.html says which did not).
  if (!Z || !Z.load || !Z.listen) return;
  const kMostPassTimes = 20000;   // the passes whose figures zeb98.timing() keeps
  const kStallSeconds = 15;       // a file that brings nothing for this long has stopped

  const $ = (id) => document.getElementById(id);
  const front = $('front');
  const progress = $('progress');
  const notice = $('notice');
  const terminal = $('terminal');
  const after = $('after');
  const fullscreenButton = $('fullscreen');
  const retry = $('retry');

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

  function startWords() { return Z.touch.on ? 'tap to start' : 'click or press a key to start'; }

  // The page's title and front words from the pack's closing item when it has one (the
  // invitation's name, the closing text's heading), else the page's own; the system's media
  // controls take the same (zeb-media.js). As text, never as markup: the pack is anyone's.
  const ownWords = { title: document.title, name: $('front').querySelector('h1').textContent,
                     what: $('front').querySelector('.what').textContent };
  function nameThePage() {
    const words = self.zebPackWords ? self.zebPackWords(page.files && page.files.pack) : null;
    page.words = words;
    document.title = words ? `${words.name} invitation` : ownWords.title;
    say($('front').querySelector('h1'), words ? words.name : ownWords.name);
    say($('front').querySelector('.what'), words ? words.heading : ownWords.what);
  }

  // One sentence in place of the start and the progress line; `retryable`: a try again can help.
  function fail(sentence, retryable = false) {
    page.phase = 'failed';
    say($('start'), '');
    say(progress, '');
    notice.hidden = false;
    say(notice, sentence);
    retry.hidden = !retryable;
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
    if (Z.notReady()) {
      page.startWanted = true;
      if (page.phase !== 'failed') say($('start'), 'starting as soon as it has loaded');
      return;
    }
    if (page.phase !== 'ready' && page.phase !== 'ended') return;
    page.startWanted = false;
    if (files) {
      if (files.pack) page.files.pack = files.pack;
      if (files.music) page.files.music = files.music;
      nameThePage();
    }
    page.phase = 'running';
    const clicked = performance.timeOrigin + performance.now();
    await Z.audioForStart();
    if (window.zebMedia) window.zebMedia.playing(page.words);  // the system's media controls (zeb-media.js)
    page.audio.generation += 1;
    page.figures = { rendered: 0, played: 0, queued: 0, underruns: 0, missing: 0 };

    page.ended = false;
    page.status = null;
    page.passFigures = [];
    page.firstFrameMs = null;
    page.last = { tick: 0, order: 0, row: 0, loop: 0, scroll: 0, sceneStart: 0, dots: 0 };
    front.style.display = 'none';
    after.style.display = 'none';
    fullscreenButton.style.display = Z.canFullscreen ? 'block' : 'none';
    Z.showMode(true);

    endRunner(page.run);
    const run = { over: false, started: false, passes: 0, keyWait: false, pictureHeight: 200, fitting: null,
                  send: null, worker: null, clockTimer: 0, questions: new Map(), nextQuestion: 1 };
    page.run = run;
    const target = Z.freshCanvas();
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
    const output = Z.outputFor(page.audio);
    run.send({ type: 'start', showUrl: page.showUrl, wasm: page.wasm, pack: page.files.pack, music: page.files.music,
               card: params.get('card'), canvas: surface, audio: output.spec, clicked, contract: self.zebContract },
             [...(surface === target ? [] : [surface]), ...output.transfer]);
    run.started = true;
    Z.keysShown();
    Z.keepScreenOn();
    Z.startClock(run);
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
      case 'mode': if (!run.over) Z.showMode(message.text); break;
      case 'fit': Z.placePicture(run, message); break;
      case 'keyWait': run.keyWait = message.on; break;
      case 'snapshot':
        answered(run, message.id, message.data
          ? { width: Z.kWidth, height: Z.kHeight, data: new Uint8ClampedArray(message.data), ...message.state } : null);
        break;
      case 'probe': answered(run, message.id, message.ms); break;
      case 'ended':
        if (message.audio) page.figures = message.audio;
        showEnded(run, message.status);
        break;
      default: Z.toQueue(message);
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
    Z.textShown();
    // What the page could not fetch, after the show's own words about it.
    if (page.fileNotes.length > 0 && page.text !== '' && !page.text.endsWith('\n')) page.text += '\n';
    for (const note of page.fileNotes) page.text += `${note}\n`;
    terminal.textContent = page.text;
    fullscreenButton.style.display = 'none';
    after.style.display = 'block';
    Z.keysShown();
    Z.letScreenOff();
  }

  // Should the program or its worker break (they should not), the page says so instead of
  // hanging.
  function crashed(run, error) {
    page.text += `\nthe show stopped: ${error && error.message ? error.message : String(error)}\n`;
    showEnded(run, 1);
    endRunner(run);
  }

  function again() {
    if (page.phase !== 'ended') return;
    start();
  }

  // ---- Script API ------------------------------------------------------------------------

  function toRunner(message) {
    if (page.run && !page.run.over && page.run.send) page.run.send(message);
  }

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

  Object.assign(Z, { page, params, $, say, fail, startWords, nameThePage, start, again, endRunner, toRunner });
  Z.listen();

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
  page.sources = Z.makeSources(params, typeof DecompressionStream === 'function');
  Z.load();
  import('./zeb-offline.js').then((offline) => offline.keepOffline(window.zeb98), () => {});  // the site kept for offline visits
})();
