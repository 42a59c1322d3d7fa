// What the page and the program (zebweb.js) say to each other, the page's side; the program's
// is src/host/web/page_contract.h (the web.contract test holds the two together). The runner
// is handed it with each start; the build writes in the show's own keys (browserinput.cpp),
// the pack's closing item's layout and code page 437.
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

// The invitation's name and the closing text's heading from a pack's bytes (an ArrayBuffer), or
// null where the pack has no closing item or a damaged one (the show then says what is wrong):
// the page's title and front words follow the pack, as the show's window and last words do. The
// page's alone: not in zebContract, which goes to the runner's worker with each start.
self.zebPackLayout = {
  // The pack's closing item (src/resources/pack.h), after its eleven items: the tag, the name's
  // and the text's lengths (16 bits each, little-endian), the name, the text's lines.
  closingItem: { offset: @ZEB_CLOSING_OFFSET@, tag: '@ZEB_CLOSING_TAG@', header: @ZEB_CLOSING_HEADER@, nameMax: @ZEB_CLOSING_NAME_MAX@ },
  // Code page 437 as the show's console writes it (Cp437ToUtf8), a character a byte.
  cp437: '@ZEB_CP437@',
};
self.zebPackWords = function (buffer) {
  const item = self.zebPackLayout.closingItem;
  const bytes = new Uint8Array(buffer || new ArrayBuffer(0));
  const at = item.offset;
  if (bytes.length < at + item.header) return null;
  for (let i = 0; i < item.tag.length; ++i) if (bytes[at + i] !== item.tag.charCodeAt(i)) return null;
  const nameLength = bytes[at + 8] | bytes[at + 9] << 8, textLength = bytes[at + 10] | bytes[at + 11] << 8;
  const name = at + item.header, text = name + nameLength;
  if (nameLength < 1 || nameLength > item.nameMax || text + textLength !== bytes.length) return null;
  const printable = (b) => (b >= 0x20 && b <= 0x7e) || b >= 0x80;
  const decode = (from, to) => {
    let out = '';
    for (let i = from; i < to; ++i) {
      if (!printable(bytes[i])) return null;
      out += self.zebPackLayout.cp437[bytes[i]];
    }
    return out;
  };
  const end = bytes.indexOf(0x0a, text);
  const words = { name: decode(name, text), heading: end < 0 ? null : decode(text, end) };
  return words.name && words.heading ? words : null;
};
