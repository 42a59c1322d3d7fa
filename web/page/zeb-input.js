// The viewer's input on the page: keys, pointer, wheel, touch and the viewer's own files.
'use strict';

(() => {
  const Z = self.zeb98Page || (self.zeb98Page = {});
  if (Z.listen) return;  // loaded once already
  const front = document.getElementById('front');
  const fullscreenButton = document.getElementById('fullscreen');
  const retry = document.getElementById('retry');
  const keys = document.getElementById('keys');

  // ---- The viewer's input ----------------------------------------------------------------

  let swallowEnterUp = false;

  // The keys the show acts on (its keys in the README), by DOM code: the show's own list, in the
  // page's contract (zeb-contract.js), which comes with the loading.
  let showKeys = null;

  function running() { const page = Z.page; return page.run && !page.run.over && page.run.started; }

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
    const page = Z.page;
    if (!running()) {
      if (down && !event.repeat && !['Shift', 'Control', 'Alt', 'Meta'].includes(event.key) &&
          (page.phase === 'ready' || page.phase === 'loading')) {
        event.preventDefault();
        Z.start();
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
    showKeys = showKeys || new Set(self.zebContract.showKeys);
    if (showKeys.has(event.code) && !event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
  }

  // ---- A touch screen ---------------------------------------------------------------------

  // Used by touch (a touch, or a coarse pointer): the words for it and the show's keys on the
  // screen, which a phone has not. Never on a desktop with only a mouse.
  const touch = { on: false };
  const kScreenKeys = [['Escape', 'Escape', 'Esc'], ['F1', 'F1', 'F1'], ['F2', 'F2', 'F2'],
    ['F3', 'F3', 'F3'], ['F4', 'F4', 'F4'], ['F5', 'F5', 'F5'], ['F6', 'F6', 'F6'], ['F7', 'F7', 'F7'],
    ['F8', 'F8', 'F8'], ['Home', 'Home', 'Home'], ['PageUp', 'Page Up', 'PgUp'],
    ['PageDown', 'Page Down', 'PgDn'], ['End', 'End', 'End']];

  function useTouch() {
    if (touch.on) return;
    touch.on = true;
    document.body.classList.add('touch');
    const words = Z.$('start');
    if (words.textContent === 'click or press a key to start') Z.say(words, Z.startWords());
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

  // The picture's place, once zeb-picture.js has come with the loading.
  function fitPicture() { if (Z.fitPicture) Z.fitPicture(); }

  function onScreenKeys(event) { return Boolean(event.target && event.target.closest && event.target.closest('#keys')); }

  // Down while the finger is on it, up when it lifts (a quick tap is kept for one pass by the
  // host, as a quick key tap); as a key of the keyboard, without its repeat.
  function pressScreenKey(button, down) {
    if (!button.dataset.code || button.classList.contains('down') === down) return;
    button.classList.toggle('down', down);
    if (running()) showKey(Z.page.run, button.dataset.code, button.dataset.code === 'Escape' ? 27 : 32, down, false);
  }

  const screenKey = (event) => (event.target.closest ? event.target.closest('#keys button[data-code]') : null);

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

  // ---- Your own files --------------------------------------------------------------------

  // An XM module begins with its signature; anything else is taken for a pack, which the show
  // checks item by item.
  function isModule(bytes) {
    const signature = 'Extended Module: ';
    const head = new Uint8Array(bytes, 0, Math.min(bytes.byteLength, signature.length));
    return String.fromCharCode(...head) === signature;
  }

  async function useFiles(fileList) {
    const page = Z.page;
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
      Z.endRunner(page.run);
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
    if (Z.notReady()) {
      if (activated) page.startWanted = true;
      if (page.phase === 'failed') {
        Z.showLoading();
        Z.settled();
      }
      return;
    }
    if (!activated) {
      Object.assign(page.files, files);
      Z.nameThePage();
      Z.$('notice').hidden = true;
      Z.say(Z.$('start'), Z.startWords());
      return;
    }
    Z.start(files);
  }

  let touchY = null;
  let hideTimer = 0;

  // The page's listeners, once zeb98.js has made the page.
  function listen() {
    for (const [code, name, label] of kScreenKeys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.textContent = label;
      button.dataset.code = code;
      button.setAttribute('aria-label', name);
      keys.appendChild(button);
    }

    window.addEventListener('keydown', (event) => onKey(event, true), true);
    window.addEventListener('keyup', (event) => onKey(event, false), true);

    window.addEventListener('wheel', (event) => {
      if (!running()) return;
      event.preventDefault();
      Z.page.run.send({ type: 'wheel', deltaY: event.deltaY, deltaMode: event.deltaMode });
    }, { passive: false });

    // Pointer motion (the mouse, and a finger dragged on a touch screen) in device pixels over
    // the picture's height, as the native window counts it.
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
      if (pixels !== 0) Z.page.run.send({ type: 'motion', dy: pixels, height: Z.page.run.pictureHeight });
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
      Z.start();
    });
    retry.addEventListener('click', (event) => {
      event.stopPropagation();
      retry.blur();
      if (Z.page.phase === 'failed') Z.load();
    });
    fullscreenButton.addEventListener('click', () => { fullscreenButton.blur(); toggleFullscreen(); });
    Z.$('again').addEventListener('click', () => Z.again());
    window.addEventListener('resize', fitPicture);
    document.addEventListener('fullscreenchange', fitPicture);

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

    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible' && running()) keepScreenOn();
    });

    window.addEventListener('dragover', (event) => { event.preventDefault(); });
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      if (event.dataTransfer && event.dataTransfer.files.length > 0) useFiles(event.dataTransfer.files);
    });
    const picker = Z.$('files');
    Z.$('choose').addEventListener('click', (event) => { event.stopPropagation(); picker.click(); });
    picker.addEventListener('change', () => { if (picker.files.length > 0) useFiles(picker.files); });
  }

  Object.assign(Z, { listen, touch, canFullscreen, running, keysShown, keepScreenOn, letScreenOff });
})();
