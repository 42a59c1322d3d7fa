// The show's sound output: a queue of rendered stereo frames (interleaved, -1 to 1) that is
// played one stretch of 128 frames after the other. The show's runner renders a little ahead
// and hands the stretches over; the output tells how far it has played, which is the clock the show's
// music position and frame clock follow. A stretch asked for while the queue is empty is an
// underrun: it is played as silence and the stream simply waits, so what follows is late but
// never skipped.
//
// This file is both the AudioWorklet module (where registerProcessor exists) and, loaded as a
// plain script, the same queue for the ScriptProcessor output of browsers without AudioWorklet,
// with the page's side of the output (zebPageOutput): the page fetches it gzipped with the
// runner, and the worklet only parses that part.
'use strict';

class ZebStreamQueue {
  constructor() { this.reset(0); }

  // A new run: `generation` tags its reports, so that the page can tell them from late ones of
  // the run before.
  reset(generation) {
    this.generation = generation;
    this.chunks = [];
    this.offset = 0;      // samples of chunks[0] already played
    this.queued = 0;      // frames waiting
    this.played = 0;      // stream frames played (or dropped by a flush)
    this.started = false; // the first frames came: from now on an empty queue is an underrun
    this.underruns = 0;   // stretches that found the queue short
    this.missing = 0;     // frames played as silence for want of data
  }

  push(samples) {
    if (samples.length < 2) return;
    this.chunks.push(samples);
    this.queued += samples.length >> 1;
    this.started = true;
  }

  // The music stopped: what waits is never heard; it counts as played so the clock goes on.
  // Until the next frames come, an empty queue is that stop, not an underrun.
  flush() {
    this.played += this.queued;
    this.chunks = [];
    this.offset = 0;
    this.queued = 0;
    this.started = false;
  }

  // Fills `left` and `right` (one stretch); returns how many frames came from the stream.
  fill(left, right) {
    const length = left.length;
    let i = 0;
    while (i < length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      while (i < length && this.offset < chunk.length) {
        left[i] = chunk[this.offset];
        right[i] = chunk[this.offset + 1];
        this.offset += 2;
        ++i;
      }
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    for (let j = i; j < length; ++j) { left[j] = 0; right[j] = 0; }
    this.queued -= i;
    this.played += i;
    if (this.started && i < length) {
      this.underruns += 1;
      this.missing += length - i;
    }
    return i;
  }

  // The show ended: nothing more comes.
  stop() {
    this.flush();
  }

  report(frame) {
    return { generation: this.generation, played: this.played, frame, queued: this.queued,
             underruns: this.underruns, missing: this.missing };
  }
}

if (typeof registerProcessor === 'function') {
  // Reports every few stretches (about every 21 ms at 48000 Hz), and at once when the queue
  // runs low, so that the runner's renderer keeps ahead.
  const kReportEvery = 8;
  const kLowFrames = 1024;

  class ZebStreamProcessor extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new ZebStreamQueue();
      this.sinceReport = 0;
      // The run's end of a channel, given by the page: the stream comes through it from the
      // show's runner, and the reports go back to it. A new run's channel replaces the old.
      this.feed = null;
      this.port.onmessage = (event) => {
        if (event.data.type !== 'port') return;
        if (this.feed) this.feed.close();
        this.feed = event.data.port;
        this.feed.onmessage = (message) => this.take(message.data);
      };
    }

    take(message) {
      if (message.type === 'data') this.queue.push(message.samples);
      else if (message.type === 'flush') this.queue.flush();
      else if (message.type === 'stop') this.queue.stop();
      else if (message.type === 'reset') this.queue.reset(message.generation);
      if (message.type !== 'data') this.feed.postMessage(this.queue.report(currentFrame));
    }

    process(inputs, outputs) {
      const output = outputs[0];
      const left = output[0];
      const right = output.length > 1 ? output[1] : new Float32Array(left.length);
      this.queue.fill(left, right);
      ++this.sinceReport;
      if (this.sinceReport >= kReportEvery || (this.queue.started && this.queue.queued < kLowFrames)) {
        this.sinceReport = 0;
        // The frame of the context at the end of this stretch: where the stream now stands.
        if (this.feed) this.feed.postMessage(this.queue.report(currentFrame + left.length));
      }
      return true;
    }
  }
  registerProcessor('zeb-stream', ZebStreamProcessor);
} else if (typeof window !== 'undefined') {
  window.ZebStreamQueue = ZebStreamQueue;
  zebPageOutput(self.zeb98Page);
}

// The page's sound output for the show's runner (zeb-show.js), on the page's thread where the
// browser keeps its audio context, on the page's shared object Z (zeb98.js): it opens the output,
// says when the show plays without one, and tells the runner where the output's clock stands.
function zebPageOutput(Z) {
  if (!Z || Z.audioForStart) return;  // not the page, or run once already
  const kSoundStartMs = 3000;     // a sound output not running by then is done without
  const kSoundlessShownMs = 8000; // how long the line that says so stays
  const kClockEveryMs = 200;      // how often the runner hears where the output's clock stands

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
    if (context.audioWorklet && typeof AudioWorkletNode === 'function' && !Z.params.has('noworklet')) {
      await context.audioWorklet.addModule(Z.page.workletUrl);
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
        Z.toRunner({ type: 'report', report: audio.queue.report(frame + left.length) });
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
    const soundless = Z.$('soundless');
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
    const audio = Z.page.audio;
    if (run.over || !audio || audio.silent) return;
    run.send({ type: 'clock', contextFrame: heardContextFrame(audio), at: performance.timeOrigin + performance.now() });
  }

  // What the runner sends a ScriptProcessor output.
  function toQueue(message) {
    const page = Z.page;
    const queue = page.audio && page.audio.queue;
    if (!queue) return;
    if (message.type === 'data') queue.push(message.samples);
    else if (message.type === 'flush') queue.flush();
    else if (message.type === 'stop') queue.stop();
    else if (message.type === 'reset') queue.reset(message.generation);
  }

  // The output for a start, said on the page when it is silent.
  async function audioForStart() {
    const page = Z.page;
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
    else Z.$('soundless').hidden = true;
  }

  // The runner hears the output's clock from the start on, every kClockEveryMs.
  function startClock(run) {
    if (Z.page.audio.silent) return;
    sendClock(run);
    run.clockTimer = setInterval(() => sendClock(run), kClockEveryMs);
  }

  Object.assign(Z, { audioForStart, outputFor, startClock, toQueue });
}
