#pragma once
// What the program and the web page say to each other, all of it: what the program calls on the
// page (the EM_JS functions of page_contract.cpp, which reach the runner's `zebPage` object), what
// it exports for the page to call (web/site.cmake makes the link's export list from the zeb_web_
// declarations here, and its Asyncify list from the imports marked "yields"), and the state
// record the page's script API reads. The page's side of the same contract is
// web/page/zeb-contract.js, which names the same functions and the record's fields in the same
// order; the web.contract test holds the two to each other.
#include <cstdint>

// The state zeb98.state() gives, as of the last pass presented: the frame clock, the music
// position, the timeline's loop (1 to 6), the browser's scroll position, the current scene's
// start tick and the browser orbit's dots.
struct PageState {
  int32_t tick;
  int32_t order;
  int32_t row;
  int32_t loop;
  int32_t scroll;
  int32_t sceneStart;
  int32_t dots;
};

extern "C" {

// ---- What the program calls on the page -------------------------------------------------------

// The picture as 320 x 200 RGBA bytes, or null when the card shows nothing the canvas can draw
// (text mode): the page puts it on its canvas at once.
void ZebPagePicture(const uint8_t* rgba);
// The card switched mode: text mode shows the page's terminal, a graphics mode the canvas.
void ZebPageMode(int text);
// Returns to the show at `deadline` (ms of performance.now()) or soon after: the page runs its
// sound service first, then resumes the show. The browser's event loop runs meanwhile.
void ZebPageSleepUntil(double deadline);  // yields
// A key the console waits for (the fallback notice): the next key the page sees, as a byte.
int ZebPageConsoleKey();  // yields
// The rate of the page's audio output, 0 when it has none.
int ZebPageAudioRate();
// The output drops what it has not played yet (the music stopped): it counts it as played.
void ZebPageAudioFlush();

// ---- What the page calls on the program, between two passes of the show -----------------------

// A key went down or up. Returns 1 when the key is one the show takes (the page then keeps it
// from the browser's own uses), 0 when it has no set-1 code (host_web.cpp).
int zeb_web_key(const char* code, int down, int repeat);
// Pointer (or touch) motion of `dy` device pixels over a picture `pictureHeight` pixels high.
void zeb_web_motion(int dy, int pictureHeight);
// A wheel event's vertical delta in its delta mode.
void zeb_web_wheel(double deltaY, int deltaMode);
// Where the picture goes in a viewport of `width` x `height` device pixels: x, y, width, height.
void zeb_web_fit(int width, int height, int32_t* rect);
// The state record after the last pass (apps/zebweb.cpp).
void zeb_web_state(PageState* out);
// The page's sound service (sound_web.cpp): the stream has been heard up to frame `heard`;
// positions and timers follow it, then up to `frames` further frames are rendered into the
// buffer. Returns how many.
int zeb_web_sound_pump(double heard, int frames);
// The buffer the sound service renders into (stereo, interleaved, -1 to 1).
float* zeb_web_sound_buffer();

}  // extern "C"
