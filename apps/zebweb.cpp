// zebweb: the live show in a web page (WebAssembly), started by the page with the music and the
// pack it put into the program's folder. What the page and the program say to each other is in
// src/platform/web/page_contract.h.
#include <cstdio>
#include <cstdlib>

#include "driver/demo.h"
#include "host/host.h"
#include "keyboard/keyboard.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "scenes/scenes.h"
#include "show/show.h"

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
