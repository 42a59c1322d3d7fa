// The show's sound output: a queue of rendered stereo frames (interleaved, -1 to 1) that is
// played one stretch of 128 frames after the other. The show's runner renders a little ahead
// and hands the stretches over; the output tells how far it has played, which is the clock the show's
// music position and frame clock follow. A stretch asked for while the queue is empty is an
// underrun: it is played as silence and the stream simply waits, so what follows is late but
// never skipped.
//
// This file is both the AudioWorklet module (where registerProcessor exists) and, loaded as a
// plain script, the same queue for the ScriptProcessor output of browsers without AudioWorklet.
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
}
