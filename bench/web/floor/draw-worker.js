// A new 320 x 200 picture at every animation frame, put on the page's canvas as the show's
// runner puts its own: one putImageData a frame. The picture changes everywhere, as the show's
// does in its busiest sections.
'use strict';

self.onmessage = (event) => {
  const context = event.data.canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  let frame = 0;
  const next = () => {
    frame += 1;
    for (let i = 0; i < pixels.length; ++i) pixels[i] = 0xFF000000 | ((i + frame) & 0xFF) | (frame & 0xFF) << 8;
    context.putImageData(image, 0, 0);
    self.requestAnimationFrame(next);
  };
  self.requestAnimationFrame(next);
};
