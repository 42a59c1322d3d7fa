// The floor page's parts, each asked for in the query: ?draw, ?worklet. window.floorStarted
// resolves once what was asked for runs.
'use strict';

(() => {
  const params = new URLSearchParams(window.location.search);

  function draw() {
    const surface = document.getElementById('picture').transferControlToOffscreen();
    const worker = new Worker('draw-worker.js');
    worker.postMessage({ canvas: surface }, [surface]);
  }

  // As the show's page opens its output: 48000 Hz, the interactive latency, two channels.
  async function worklet() {
    const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('silence.js');
    const node = new AudioWorkletNode(context, 'silence',
      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.connect(context.destination);
    await context.resume();
  }

  window.floorStarted = (async () => {
    if (params.has('draw')) draw();
    if (params.has('worklet')) await worklet();
  })();
})();
