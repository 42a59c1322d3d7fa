// zebinvit: the live show, in a window with sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/demo.h"
#include "host/host.h"
#include "machine/console.h"
#include "machine/videocard.h"

int main(int argc, char** argv) {
  PrepareConsole();
  // The sound set-up screen needs a console: asked for from Explorer (a shortcut with /c), the
  // show opens one rather than fail on a screen nobody sees.
  if (argc > 1 && std::strcmp(argv[1], "/c") == 0) OpenConsoleIfNone();
  if (!SelectVideoCardFromEnvironment()) {
    std::fprintf(stderr, "zebinvit: unknown ZEB_VIDEO_CARD '%s' (known: vbe20, vga, vbe12, 565, nodosmem)\n",
                 std::getenv("ZEB_VIDEO_CARD"));
    return 1;
  }
  RunHost(ZebMain, argc, argv);
}
