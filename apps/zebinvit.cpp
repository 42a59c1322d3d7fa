// zebinvit: the live show, in a window with sound.
#include <cstdio>
#include <cstdlib>

#include "driver/demo.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/videocard.h"

// Refuses to start, returning status 1, when SelectVideoCardFromEnvironment rejects the
// environment's choice of card; otherwise hands ZebMain and the arguments to RunHost.
int main(int argc, char** argv) {
  PrepareConsole();
  if (!SelectVideoCardFromEnvironment()) {
    std::fprintf(stderr, "zebinvit: unknown ZEB_VIDEO_CARD '%s' (known: vbe20, vga, vbe12, 565, nodosmem)\n",
                 std::getenv("ZEB_VIDEO_CARD"));
    return 1;
  }
  RunHost(ZebMain, argc, argv);
}
