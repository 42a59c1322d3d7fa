// What the page and the program (zebweb.js and its WebAssembly program) say to each other, the
// page's side: src/platform/web/page_contract.h is the program's, and names the same functions
// and fields in the same order (the web.contract test holds the two to each other). The runner
// (zeb-show.js) is the part of the page that talks to the program; it is handed this record
// with each start. The build fills in the show's keys from the show's own list
// (src/platform/browserinput.cpp).
'use strict';

self.zebContract = {
  // What the page calls on the program: its exports, each Module._NAME.
  exports: ['main', 'malloc', 'zeb_web_key', 'zeb_web_motion', 'zeb_web_wheel', 'zeb_web_fit', 'zeb_web_state',
    'zeb_web_sound_pump', 'zeb_web_sound_buffer'],
  // What the program calls on the page: the runner's Module.zebPage, one function for each of
  // the program's imports (ZebPagePicture is picture, ZebPageSleepUntil sleepUntil, ...).
  page: ['picture', 'mode', 'sleepUntil', 'consoleKey', 'audioRate', 'audioFlush'],
  // zeb_web_state's record (PageState): 32-bit integers, in this order.
  state: ['tick', 'order', 'row', 'loop', 'scroll', 'sceneStart', 'dots'],
  // The keys the show acts on, by DOM code, which the page keeps from the browser's own uses.
  showKeys: [@ZEB_SHOW_KEYS@],
};
