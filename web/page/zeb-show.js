// The show's runner: one run of the show (zebweb.js and its WebAssembly program) with its
// picture on a canvas and its sound rendered for the output. It runs in a worker of its own,
// with the page's canvas handed over as an OffscreenCanvas, so that the show's passes and its
// sound never wait for the page's thread, nor the page for them. Where a browser cannot give a
// canvas to a worker, the page loads this file as a plain script and the runner works on the
// page's thread, with the same messages.
//
// The page and the runner talk only in messages (`send` one way, `receive` the other):
//   page -> runner: start, key, motion, wheel, fit, clock (the output's clock against the page's),
//                   report (a ScriptProcessor output's), snapshot, stall, slow and probe (for
//                   measurements: the runner's thread held busy, its work made slower, a fixed
//                   loop timed there)
//   runner -> page: pass (the state after each pass, with the output's figures and the pass's
//                   work), text, mode, fit, keyWait, samples/flush/stop/reset (a ScriptProcessor
//                   output's, played on the page), snapshot, ended
// A worklet output is fed directly: the page hands the runner one end of a channel whose other
// end the worklet holds.
// What the runner calls on the program and the program on it is the page's contract
// (zeb-contract.js), handed over with the start.
'use strict';

(() => {
  const kWidth = 320;
  const kHeight = 200;
  const kPictureBytes = kWidth * kHeight * 4;
  const kAheadFrames = 8192;      // how far the renderer keeps ahead of what is played (171 ms)
  const kBatchFrames = 1024;      // rendered at once, so that the output gets few, longer stretches
  const kUrgentFrames = 4096;     // less than this ahead (85 ms), a top-up cannot wait for a pass
  const kLeewayFrames = 6144;     // this far ahead (128 ms), a pass may leave its top-up to a later one
  const kPackFile = 'pelsark.';   // the names the show opens, in its folder
  const kMusicFile = 'tovranic.xm';
  const kMostNameBytes = 64;      // room for the longest DOM key name

  // The absolute time in ms: the same on the page's thread and in a worker, whose own clocks
  // start at different moments.
  const nowAbsolute = () => performance.timeOrigin + performance.now();

  // A timer set from a timer's task, five deep or more (the show's every pass), waits at least
  // 4 ms, however short it was asked to be (the HTML standard's clamp). Where less than that is
  // left until a slot, the runner waits with messages to itself instead, each a task of its
  // own, so that a slow device's pass, which leaves little of its slot, starts on time.
  const kTimerFloorMs = 4;
  const kWakeMarginMs = 1;        // kept free before a slot after a top-up, for the wake-up's own task
  function makeWaker() {
    const channel = new MessageChannel();
    let due = null;  // { deadline, task }
    const check = () => {
      if (!due) return;
      if (performance.now() < due.deadline) { channel.port2.postMessage(0); return; }
      const { task } = due;
      due = null;
      task();
    };
    channel.port1.onmessage = check;
    return (deadline, task) => {
      const wait = deadline - performance.now();
      if (wait >= kTimerFloorMs) { setTimeout(task, wait); return; }
      due = { deadline, task };
      channel.port2.postMessage(0);
    };
  }

  // The frames a top-up renders, the stream `ahead` frames ahead of what was played: none, or
  // kBatchFrames or more, so that the output gets few, longer stretches. The top-up is made
  // where a pass has just ended, in the time it left before the next slot (`budgetMs`), so that
  // rendering never delays a pass: on a slow device a pass and a top-up together may not fit in
  // one slot. While the stream is kLeewayFrames ahead or more, it renders only what that time
  // holds, at `msPerFrame` (what a frame cost when the stream was last rendered, its slowing
  // included; 0 when not yet known): after a pass that left too little time, a later one tops
  // up. Elsewhere (`budgetMs` null), and whatever the time, a stream less than kUrgentFrames
  // ahead is topped up at once.
  function topUpFrames(ahead, budgetMs, msPerFrame) {
    const short = kAheadFrames - ahead;
    if (short < kBatchFrames) return 0;
    if (ahead < kUrgentFrames) return short;
    if (budgetMs === null) return 0;
    if (ahead < kLeewayFrames || !(msPerFrame > 0)) return short;
    const fits = Math.floor(Math.max(0, budgetMs) / msPerFrame);
    return fits >= kBatchFrames ? Math.min(short, fits) : 0;
  }

  function isExit(error) { return error && (error.name === 'ExitStatus' || error === 'unwind'); }

  // One run. `send(message, transfer)` reaches the page.
  function makeRunner(send) {
    const run = {
      module: null, contract: null, over: false, passes: 0, workStart: 0, taskStart: 0, keyWait: null, scratch: 0, name: 0,
      soundBuffer: 0, decoder: new TextDecoder(), pendingText: '', context2d: null, image: null,
      pictureShown: false, last: null, clicked: 0, firstFrameMs: null,
      audio: null, slow: 1, pendingFit: null, frameDue: false, wakeAt: makeWaker(), msPerFrame: 0, late: NaN,
    };

    // Where slowShow asks it, a task of the runner's that began at `started` lasts `slow` times
    // as long: busy waiting, as the task's own work would take on a slower device.
    function slowed(started) {
      if (run.slow <= 1) return;
      const until = performance.now() + (run.slow - 1) * (performance.now() - started);
      while (performance.now() < until) { /* a slower device's time */ }
    }

    // ---- Sound -------------------------------------------------------------------------

    // The output as the runner sees it: a worklet fed through a port, a ScriptProcessor on the
    // page fed through the page, or none (silent: what is rendered is dropped, and the stream
    // is heard at the pace of the clock, never past what was rendered, as a real output that
    // ran dry waits for its data).
    function makeAudio(spec) {
      const audio = {
        kind: spec.kind, rate: spec.rate, generation: spec.generation, port: spec.port || null,
        report: { generation: spec.generation, played: 0, frame: 0, queued: 0, underruns: 0, missing: 0 },
        rendered: 0, clock: null, since: performance.now(),
      };
      const toOutput = (message, transfer) => {
        if (audio.kind === 'port') audio.port.postMessage(message, transfer || []);
        else if (audio.kind === 'page') send(message, transfer);
      };
      audio.post = (samples) => { if (audio.kind !== 'silent') toOutput({ type: 'data', samples }, [samples.buffer]); };
      audio.flush = () => (audio.kind === 'silent' ? silentPlayed(audio, audio.rendered) : toOutput({ type: 'flush' }));
      audio.stop = () => (audio.kind === 'silent' ? silentPlayed(audio, audio.rendered) : toOutput({ type: 'stop' }));
      if (audio.port) audio.port.onmessage = (event) => outputReport(event.data);
      toOutput({ type: 'reset', generation: audio.generation });  // nothing to reset when silent
      return audio;
    }

    // The output's reports keep the runner's sense of what is heard, and top the stream up
    // at once only when it runs short (the passes do it otherwise).
    function outputReport(report) {
      const audio = run.audio;
      if (!audio || report.generation !== audio.generation) return;
      audio.report = report;
      const started = performance.now();
      pumpSound(null);
      slowed(started);
    }

    // The silent stream's frame heard now; `at` moves it there (a flush: what waits is passed).
    function silentPlayed(audio, at) {
      const now = performance.now();
      let played = ((now - audio.since) * audio.rate) / 1000;
      if (at !== undefined || played > audio.rendered) {
        played = at !== undefined ? at : audio.rendered;
        audio.since = now - (played * 1000) / audio.rate;
      }
      audio.report.played = played;
      audio.report.queued = audio.rendered - played;
      return played;
    }

    // The stream frame being heard now: the output's last report, moved on by the output's
    // clock, which the page samples and sends (the context lives on the page's thread).
    function heardStreamFrame(audio) {
      if (audio.kind === 'silent') return silentPlayed(audio);
      const report = audio.report;
      if (!audio.clock) return report.played;
      const contextFrame = audio.clock.contextFrame + ((nowAbsolute() - audio.clock.at) * audio.rate) / 1000;
      const heard = report.played + (contextFrame - report.frame);
      return Math.max(0, Math.min(heard, report.played + report.queued));
    }

    // Timers and position follow what is heard; the renderer keeps up to kAheadFrames ahead of
    // what the output has played (topUpFrames says how much each time).
    function pumpSound(budgetMs) {
      if (run.over || !run.module) return;
      const started = performance.now();
      const audio = run.audio;
      const heard = heardStreamFrame(audio);
      const want = topUpFrames(audio.rendered - audio.report.played, budgetMs, run.msPerFrame);
      const got = run.module._zeb_web_sound_pump(heard, want);
      if (got > 0) {
        const from = run.soundBuffer >> 2;
        if (audio.kind !== 'silent') audio.post(run.module.HEAPF32.slice(from, from + got * 2));
        audio.rendered += got;
        run.msPerFrame = ((performance.now() - started) * Math.max(1, run.slow)) / got;
      }
    }

    // ---- The picture, the text, the state ----------------------------------------------

    // The picture is kept at once and put on the canvas at the display's next frame: of the 70
    // passes a second a 60 Hz display shows 60, and each picture put on the canvas costs the
    // compositor a frame. Without animation frames here (a worker in some engines), at once.
    function showPicture(pointer) {
      const image = run.image;
      if (pointer === 0) image.data.fill(0);
      else image.data.set(run.module.HEAPU8.subarray(pointer, pointer + kPictureBytes));
      run.pictureShown = pointer !== 0 || run.pictureShown;
      if (typeof self.requestAnimationFrame !== 'function') {
        run.context2d.putImageData(image, 0, 0);
      } else if (!run.frameDue) {
        run.frameDue = true;
        self.requestAnimationFrame(drawPicture);
      }
    }

    function drawPicture() {
      const started = performance.now();
      run.frameDue = false;
      if (!run.over) run.context2d.putImageData(run.image, 0, 0);
      slowed(started);
    }

    function printed(byte) {
      if (run.over || byte === null) return;
      run.pendingText += run.decoder.decode(new Uint8Array([byte]), { stream: true });
    }

    function flushText() {
      if (run.pendingText === '') return;
      send({ type: 'text', text: run.pendingText });
      run.pendingText = '';
    }

    // The program's state record, its fields named as the page's contract lays them out.
    function readState() {
      const m = run.module;
      const fields = run.contract.state;
      m._zeb_web_state(run.scratch);
      const v = m.HEAP32.subarray(run.scratch >> 2, (run.scratch >> 2) + fields.length);
      run.last = {};
      fields.forEach((field, i) => { run.last[field] = v[i]; });
    }

    // The page's news of a pass, as one array of numbers (cheaper to send than an object, 70
    // times a second), read in that order by the page's passShown; NaN for a figure not there yet.
    // Beside the show's own work: how late the pass's task began after the slot it waited for
    // (the thread busy with something else, a timer that fired late) and how long that task
    // ran up to the pass's present; together they say how much of the pass's slot the engine
    // took, which is what a slow engine loses slots by. Last, the present's time (absolute ms),
    // by which a pace is timed on the show's own thread, whatever the page's is doing.
    function sendPass(work, busy, at) {
      const s = run.last, a = audioFigures();
      const v = new Float64Array([run.passes, s.tick, s.order, s.row, s.loop, s.scroll, s.sceneStart, s.dots,
        a.rendered, a.played, a.queued, a.underruns, a.missing, work === null ? NaN : work,
        run.firstFrameMs === null ? NaN : run.firstFrameMs, work === null ? NaN : run.late,
        busy === null ? NaN : busy, at]);
      send({ type: 'pass', v }, [v.buffer]);
    }

    function audioFigures() {
      const audio = run.audio;
      const r = audio.report;
      return { rendered: audio.rendered, played: r.played, queued: r.queued, underruns: r.underruns, missing: r.missing };
    }

    // The end of a pass: the picture is kept for the canvas. The page hears of it, the sound is
    // topped up in the time left before the next slot, and the show goes on at that slot.
    function passEnded(deadline, wakeUp) {
      if (run.over) return;
      slowed(run.taskStart);
      const now = performance.now();
      // The first call ends the start-up as well as the first pass: it is not a pass's work.
      const work = run.passes > 0 ? now - run.workStart : null;
      const busy = run.passes > 0 ? now - run.taskStart : null;
      run.passes += 1;
      if (run.firstFrameMs === null && run.pictureShown) run.firstFrameMs = nowAbsolute() - run.clicked;
      readState();
      flushText();
      sendPass(work, busy, performance.timeOrigin + now);
      const topUp = performance.now();
      pumpSound(deadline - topUp - kWakeMarginMs);
      slowed(topUp);
      run.wakeAt(deadline, () => {
        if (run.over) return;
        run.taskStart = performance.now();
        run.late = Math.max(0, run.taskStart - deadline);
        pumpSound(null);  // what is heard now, for the pass
        run.workStart = performance.now();
        resume(wakeUp);
      });
    }

    function resume(wakeUp, value) {
      try {
        wakeUp(value);
      } catch (error) {
        if (!isExit(error)) crashed(error);
      }
    }

    function ended(status) {
      if (run.over) return;
      run.over = true;
      if (run.audio) run.audio.stop();
      flushText();
      send({ type: 'ended', status, audio: run.audio ? audioFigures() : null });
    }

    // Should the program itself break (it should not), the page says so instead of hanging.
    function crashed(error) {
      run.pendingText += `\nthe show stopped: ${error && error.message ? error.message : String(error)}\n`;
      ended(1);
    }

    // The key's DOM name as a C string in the program's memory (ASCII, as every such name is).
    // Not through ccall: while the show sleeps, ccall waits for it to end.
    function writeName(name) {
      const heap = run.module.HEAPU8;
      const length = Math.min(name.length, kMostNameBytes - 1);
      for (let i = 0; i < length; ++i) heap[run.name + i] = name.charCodeAt(i) & 0x7F;
      heap[run.name + length] = 0;
      return run.name;
    }

    function fit(width, height) {
      const m = run.module;
      m._zeb_web_fit(width, height, run.scratch);
      const rect = m.HEAP32.subarray(run.scratch >> 2, (run.scratch >> 2) + 4);
      send({ type: 'fit', width, height, rect: Array.from(rect) });
    }

    // ---- The start ---------------------------------------------------------------------

    async function start(message) {
      const canvas = message.canvas;
      run.context2d = canvas.getContext('2d', { alpha: false });
      run.image = run.context2d.createImageData(kWidth, kHeight);
      run.clicked = message.clicked;
      run.contract = message.contract;
      run.audio = makeAudio(message.audio);
      const zebPage = {
        picture: (pointer) => { if (!run.over) showPicture(pointer); },
        mode: (text) => { if (!run.over) { flushText(); send({ type: 'mode', text }); } },
        sleepUntil: (deadline, wakeUp) => passEnded(deadline, wakeUp),
        consoleKey: (wakeUp) => { run.keyWait = wakeUp; flushText(); send({ type: 'keyWait', on: true }); },
        audioRate: () => run.audio.rate,
        audioFlush: () => run.audio.flush(),
      };
      const module = await self.createZebShow({
        noInitialRun: true,
        zebPage,
        stdout: printed,
        stderr: printed,
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(message.wasm, imports).then((instance) => receive(instance));
          return {};
        },
        onExit: (status) => ended(status),
        // Another emulated video card, as ZEB_VIDEO_CARD natively (set before the C library
        // reads its environment).
        preRun: [(m) => { if (message.card) m.ENV.ZEB_VIDEO_CARD = message.card; }],
      });
      if (run.over) return;
      // A program that lacks what the page calls is told as such, not as a failure later on.
      const lacking = run.contract.exports.filter((name) => typeof module[`_${name}`] !== 'function');
      if (lacking.length > 0) throw new Error(`the show's program lacks ${lacking.join(', ')}`);
      run.module = module;
      run.scratch = module._malloc(4 * Math.max(4, run.contract.state.length));
      run.name = module._malloc(kMostNameBytes);
      run.soundBuffer = module._zeb_web_sound_buffer();
      if (message.pack) module.FS.writeFile(kPackFile, new Uint8Array(message.pack));
      if (message.music) module.FS.writeFile(kMusicFile, new Uint8Array(message.music));
      if (run.pendingFit) fit(run.pendingFit.width, run.pendingFit.height);
      run.workStart = performance.now();
      run.taskStart = run.workStart;
      try {
        module.callMain([]);
      } catch (error) {
        if (!isExit(error)) crashed(error);
      }
    }

    // A key to the show: to the console when it waits for one, else to the keyboard.
    function key({ code, byte, down, repeat }) {
      if (down && run.keyWait) {
        const wake = run.keyWait;
        run.keyWait = null;
        send({ type: 'keyWait', on: false });
        setTimeout(() => resume(wake, byte), 0);
        return;
      }
      run.module._zeb_web_key(writeName(code), down ? 1 : 0, repeat ? 1 : 0);
    }

    function receive(message) {
      if (message.type === 'start') {
        start(message).catch((error) => crashed(error));
        return;
      }
      if (message.type === 'stop') {
        run.over = true;
        return;
      }
      if (message.type === 'clock') {
        if (run.audio) run.audio.clock = { contextFrame: message.contextFrame, at: message.at };
        return;
      }
      if (message.type === 'report') {
        outputReport(message.report);
        return;
      }
      if (message.type === 'snapshot') {
        const data = run.pictureShown ? run.image.data.slice().buffer : null;
        send({ type: 'snapshot', id: message.id, data, state: run.last }, data ? [data] : []);
        return;
      }
      if (message.type === 'slow') {
        run.slow = Math.min(100, Math.max(1, Number(message.rate) || 1));
        return;
      }
      if (message.type === 'probe') {
        // A fixed loop, slowed as the runner's own work is: how much slowShow slows, measured.
        const started = performance.now();
        let x = 0;
        for (let i = 0; i < 2e7; ++i) x = (x + i * 7) % 1000003;
        slowed(started);
        send({ type: 'probe', id: message.id, ms: performance.now() - started, x });
        return;
      }
      if (message.type === 'stall') {
        const until = performance.now() + message.ms;
        while (performance.now() < until) { /* held, as a busy device would hold it */ }
        return;
      }
      if (message.type === 'fit' && !run.module) {
        run.pendingFit = message;  // answered once the program is there
        return;
      }
      if (run.over || !run.module) return;
      const started = performance.now();
      try {
        if (message.type === 'key') key(message);
        else if (message.type === 'motion') run.module._zeb_web_motion(message.dy, message.height);
        else if (message.type === 'wheel') run.module._zeb_web_wheel(message.deltaY, message.deltaMode);
        else if (message.type === 'fit') fit(message.width, message.height);
      } catch (error) {
        if (!isExit(error)) crashed(error);
      }
      slowed(started);
    }

    return { receive };
  }

  if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    // In a worker: the first message names the show's script, which defines createZebShow here.
    let runner = null;
    self.onmessage = (event) => {
      if (!runner) {
        importScripts(event.data.showUrl);
        runner = makeRunner((message, transfer) => self.postMessage(message, transfer || []));
      }
      runner.receive(event.data);
    };
  } else {
    self.ZebShowRunner = makeRunner;
    self.ZebShowRunner.topUpFrames = topUpFrames;  // for the runner's own tests
  }
})();
