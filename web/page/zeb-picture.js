// The show's picture on the page: its canvas, placed as the show's window would fit it.
'use strict';

(() => {
  const Z = self.zeb98Page || (self.zeb98Page = {});
  if (Z.fitPicture) return;  // loaded once already
  const kWidth = 320;
  const kHeight = 200;
  let canvas = document.getElementById('picture');

  // ---- The picture -----------------------------------------------------------------------

  // The picture's place in device pixels, as the show's window would fit it (the runner has
  // the program that knows how); the answer places the canvas.
  function fitPicture() {
    const run = Z.page.run;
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
    const keys = Z.$('keys');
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
    const terminal = Z.$('terminal');
    if (text) {
      Z.page.text = '';
      Z.say(terminal, '');
      textShown();
    } else {
      terminal.style.display = 'none';
      canvas.style.display = 'block';
      fitPicture();
    }
  }

  // The terminal in the picture's place.
  function textShown() {
    canvas.style.display = 'none';
    Z.$('terminal').style.display = 'block';
  }

  Object.assign(Z, { kWidth, kHeight, fitPicture, placePicture, freshCanvas, showMode, textShown });
})();
