// zebweb: the live show in a web page (WebAssembly), started by the page with the music and the
// pack it put into the program's folder. What the page and the program say to each other is in
// src/host/web/page_contract.h; its state record (zeb_web_state) is filled here, above every
// layer it reads.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/demo.h"
#include "host/host.h"
#include "host/web/page_contract.h"
#include "keyboard/keyboard.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "show/show.h"

namespace {

// Which of the timeline's six loops the show is in, told from what the loops leave behind: the
// closing scene once it is set up, the browser once it has drawn (its orbit has dots); before
// that, the opening's loops end at the music positions of scenes/cues.h, and the music only moves
// forward until the browser.
int32_t TimelineLoop(uint16_t order, uint16_t row) {
  if (ClosingScene != nullptr) return 6;
  if (DotCount > 0) return 5;
  if (!TitleOverBeforePass(order) && !TitleOverAfterPass(order, row)) return 1;
  if (!RingOverBeforePass(order) && !RingOverAfterPass(order, row)) return 2;
  if (order == kRingLastOrder && PanelFadeLevel(row) < kFadeInDoneLevel) return 3;
  return 4;
}

}  // namespace

EMSCRIPTEN_KEEPALIVE void zeb_web_state(PageState* out) {
  const uint16_t order = MusicPosition.order.load();
  const uint16_t row = MusicPosition.row.load();
  out->tick = TickCount.load();
  out->order = order;
  out->row = row;
  out->loop = TimelineLoop(order, row);
  out->scroll = ScrollPosition;
  out->sceneStart = SceneStartTick;
  out->dots = DotCount;
}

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
