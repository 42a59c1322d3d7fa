// The live show's window: opened when the card leaves text mode, closed when it returns to it.
// The picture is drawn as the card shows it, at a CRT's 4:3 in any window size, nearest-neighbour
// scaled, with black borders.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/hostinput.h"
#include "platform/sdl/display_sdl.h"
#include "platform/videocard.h"

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
// A CRT refreshing at 70 Hz shows no more frames than that; frames written faster are not shown.
constexpr std::chrono::steady_clock::duration kFrameInterval =
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 70.0));

struct SdlDisplay {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool shownOnce = false;
  std::chrono::steady_clock::time_point lastShown{};
};

SdlDisplay Display;
uint8_t Picture[kPictureWidth * kPictureHeight * 3];

[[noreturn]] void DisplayFailed(const char* what) {
  std::fprintf(stderr, "zebinvit: cannot open the show's window (%s: %s)\n", what, SDL_GetError());
  EndProcess(1);
}

// The first window: the picture at the largest whole factor that fits well on the desktop.
void DefaultWindowSize(int* width, int* height) {
  int factor = 3;
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > 0) {
    factor = desktop.h * 17 / 20 / kPictureHeight;  // leave room for panels and the title bar
    while (factor > 1 && (factor * kPictureHeight * 4 + 1) / 3 > desktop.w * 19 / 20) --factor;
    if (factor < 1) factor = 1;
  }
  *height = factor * kPictureHeight;
  *width = (*height * 4 + 1) / 3;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// SDL falls back to drivers that draw nowhere ("offscreen", "dummy") when no display answers;
// the show would then run unseen. Those only when the viewer asks for them by name. Otherwise
// only the displays the environment names are tried, then the console's own (KMS/DRM).
void StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return;
  const bool driverChosen = Set("SDL_VIDEODRIVER");
  if (!driverChosen) {
    std::string drivers;
    if (Set("DISPLAY")) drivers += "x11,";
    if (Set("WAYLAND_DISPLAY")) drivers += "wayland,";
    drivers += "kmsdrm";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) DisplayFailed("no display");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_SetError("only the \"%s\" video driver, which shows nothing", driver);
    DisplayFailed("no display");
  }
}

void OpenWindow() {
  StartVideo();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int width = 0, height = 0;
  DefaultWindowSize(&width, &height);
  Display.window = SDL_CreateWindow("ZEB '98", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_RESIZABLE);
  if (Display.window == nullptr) DisplayFailed("no window");
  Display.renderer = SDL_CreateRenderer(Display.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (Display.renderer == nullptr) {
    Display.renderer = SDL_CreateRenderer(Display.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
  }
  if (Display.renderer == nullptr) DisplayFailed("no renderer");
  Display.texture = SDL_CreateTexture(Display.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                      kPictureWidth, kPictureHeight);
  if (Display.texture == nullptr) DisplayFailed("no texture");
  SDL_ShowCursor(SDL_DISABLE);  // hidden over the window only; the pointer is never grabbed
}

void CloseWindow() {
  if (Display.texture != nullptr) SDL_DestroyTexture(Display.texture);
  if (Display.renderer != nullptr) SDL_DestroyRenderer(Display.renderer);
  if (Display.window != nullptr) SDL_DestroyWindow(Display.window);
  Display = SdlDisplay{};
}

// Borders black, the picture (or black when the card shows nothing this display can draw) in
// the largest 4:3 rectangle of the window.
void ShowPicture(bool havePicture) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(Display.renderer, &width, &height) != 0) return;
  const PictureRect fit = FitPicture(width, height);
  const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
  SDL_SetRenderDrawColor(Display.renderer, 0, 0, 0, 255);
  SDL_RenderClear(Display.renderer);
  if (havePicture) SDL_RenderCopy(Display.renderer, Display.texture, nullptr, &target);
  SDL_RenderPresent(Display.renderer);
}

}  // namespace

void DisplayModeChanged() {
  if (CurrentScreen().kind == ScreenKind::Text) {
    CloseWindow();  // the terminal is the text screen
    return;
  }
  if (Display.window == nullptr) OpenWindow();
  Display.shownOnce = false;  // the next frame is shown at once
  ShowPicture(false);
}

void DisplayFrameWritten() {
  if (Display.window == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (Display.shownOnce && now - Display.lastShown < kFrameInterval) return;
  Display.shownOnce = true;
  Display.lastShown = now;
  const bool havePicture = DisplayedPicture(Picture);
  if (havePicture) SDL_UpdateTexture(Display.texture, nullptr, Picture, kPictureWidth * 3);
  ShowPicture(havePicture);
}


void SdlToggleFullscreen() {
  if (Display.window == nullptr) return;
  const bool fullscreen = (SDL_GetWindowFlags(Display.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(Display.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

int SdlPictureHeight() {
  if (Display.window == nullptr) return 0;
  int width = 0, height = 0;
  SDL_GetWindowSize(Display.window, &width, &height);
  return FitPicture(width, height).height;
}
