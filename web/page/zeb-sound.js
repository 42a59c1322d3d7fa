// The page's sound output for the show's runner (zeb-show.js), on the page's thread where the
// browser keeps its audio context: it opens the output, says when the show plays without one,
// and tells the runner where the output's clock stands. The queue it plays is zeb-audio.js's.
'use strict';

(() => {
  const Z = self.zeb98Page || (self.zeb98Page = {});
  if (Z.audioForStart) return;  // loaded once already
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

  function toRunner(message) {
    const page = Z.page;
    if (page.run && !page.run.over && page.run.send) page.run.send(message);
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

  Object.assign(Z, { audioForStart, outputFor, startClock, toQueue, toRunner });
})();
