#pragma once
// The window's display going away under the show: on Linux the X server ended or the connection
// to it broken, or the show's window destroyed by another program. The windowing library's own
// way out (Xlib's default handlers call exit() from whichever thread met the error, under the
// show's running threads) is replaced by the show's: the main thread stops serving the window
// and the show ends the normal way as far as it can (display_sdl.cpp, DisplayLost).

// Main thread, before SDL's video starts (so that SDL's own handler, which it chains to the one
// it finds, calls this one).
void WatchForDisplayLoss();
