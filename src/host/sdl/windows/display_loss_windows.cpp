// The display lost on Windows: nothing to watch. Only the thread that made a window can destroy
// it, and the desktop outlives the process; a session's end comes as the window's close or the
// console's control event, which end the show the normal way.
#include "host/sdl/display_loss.h"

void WatchForDisplayLoss() {}
