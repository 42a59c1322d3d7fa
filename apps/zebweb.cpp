// zebweb: the live show in a web page (WebAssembly), started by the page with the music and the
// pack it put into the program's folder. Besides main, what the page's script API reads of the
// running show.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/demo.h"
#include "host/host.h"
#include "keyboard/keyboard.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "scenes/scenes.h"
#include "show/show.h"

namespace {

// Which of the timeline's six loops the show is in, told from what the loops leave behind: the
// closing scene once it is set up, the browser once it has drawn (its orbit has dots); before
// that, the opening's loops end at music positions (the title at order 2 past row 16, the ring
// at order 6 past row 30, the panel's fade-in at level 30, the text's at order 7), and the music
// only moves forward until the browser.
int32_t TimelineLoop(uint16_t order, uint16_t row) {
  if (ClosingScene != nullptr) return 6;
  if (DotCount > 0) return 5;
  if (order < 2 || (order == 2 && row <= 16)) return 1;
  if (order < 6 || (order == 6 && row <= 30)) return 2;
  if (order == 6 && 2 * int32_t{row} - 64 < 30) return 3;
  return 4;
}

}  // namespace

extern "C" {

// tick, order, row, loop (1 to 6), the browser's scroll position, the current scene's start tick
// and the browser orbit's dots: the values zeb98.state() gives.
EMSCRIPTEN_KEEPALIVE void zeb_web_state(int32_t* out) {
  const uint16_t order = MusicPosition.order.load();
  const uint16_t row = MusicPosition.row.load();
  out[0] = TickCount.load();
  out[1] = order;
  out[2] = row;
  out[3] = TimelineLoop(order, row);
  out[4] = ScrollPosition;
  out[5] = SceneStartTick;
  out[6] = DotCount;
}

}  // extern "C"

int main(int argc, char** argv) {
  if (!SelectVideoCardFromEnvironment()) {
    std::fprintf(stderr, "zebweb: unknown ZEB_VIDEO_CARD '%s' (known: vbe20, vga, vbe12, 565, nodosmem)\n",
                 std::getenv("ZEB_VIDEO_CARD"));
    return 1;
  }
  // The show is called directly, not through RunHost's pointer to it (which on this host only
  // calls it, then ends): every call on the way from here to a wait is then a direct one, so the
  // build can tell Asyncify that no indirect call is ever on the stack when the show yields, and
  // only the few functions on that way carry its unwinding code, not the whole program.
  ZebMain(argc, argv);
  EndProcess(0);
}
