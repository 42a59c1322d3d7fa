// What the page and the program (zebweb.js) say to each other, the page's side; the program's
// is src/platform/web/page_contract.h (the web.contract test holds the two together). The runner
// is handed it with each start; the build writes in the show's own keys (browserinput.cpp).
'use strict';

self.zebContract = {
  // What the page calls on the program: Module._NAME.
  exports: ['main', 'malloc', 'zeb_web_key', 'zeb_web_motion', 'zeb_web_wheel', 'zeb_web_fit', 'zeb_web_state',
    'zeb_web_sound_pump', 'zeb_web_sound_buffer'],
  // What the program calls on the page: Module.zebPage.NAME (ZebPagePicture: picture, ...).
  page: ['picture', 'mode', 'sleepUntil', 'consoleKey', 'audioRate', 'audioFlush'],
  // zeb_web_state's record (PageState): 32-bit integers, in this order.
  state: ['tick', 'order', 'row', 'loop', 'scroll', 'sceneStart', 'dots'],
  // The keys the show acts on, by DOM code, kept from the browser's own uses.
  showKeys: [@ZEB_SHOW_KEYS@],
};
