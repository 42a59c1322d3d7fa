#pragma once
// The SDL backend's main-thread side: the window, its renderer and the host's input (no SDL
// header here). Everything SDL does for the show happens on the process's main thread, which
// serves the window while the show runs on a thread of its own.

// Main thread, for ever: shows the latest finished picture at the display's own pace, turns
// the window's input into the show's, opens and closes the window as the card changes mode,
// and ends the process when asked to.
[[noreturn]] void ServeWindow();

// Main thread: SDL taken down, standard streams flushed, the process ended with `status` (with
// a non-zero one once the display went away).
[[noreturn]] void EndOnMainThread(int status);

// Main thread, from the display's watch (display_loss.h): one line on standard error, then the
// main thread serves the show's requests without the display until the show has ended itself.
[[noreturn]] void DisplayLost(const char* what);
// Whether the display went away: nothing may show on it or call into SDL's video any more.
bool SdlDisplayLost();

// Main thread: one SDL event turned into the show's input (or a window action).
union SDL_Event;
void TranslateHostEvent(const SDL_Event& event);

// Desktop fullscreen on or off (Alt+Enter, F11).
void SdlToggleFullscreen();
// The picture the window shows now to zeb98-NNNN.png and its 4:3 companion (F12, Print Screen).
void SdlSaveScreenshot();
// How many window pixels high the picture is drawn now; 0 without a window.
int SdlPictureHeight();
