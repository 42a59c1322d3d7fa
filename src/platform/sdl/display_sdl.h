#pragma once
// Between the SDL backend's event pump and its window (no SDL types here).

// Desktop fullscreen on or off (Alt+Enter, F11).
void SdlToggleFullscreen();
// How many window pixels high the picture is drawn now; 0 without a window.
int SdlPictureHeight();
