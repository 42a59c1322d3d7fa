// The live show's window, on the main thread: opened when the card leaves text mode, closed when
// it returns to it. The picture is drawn as the card shows it, at a CRT's 4:3 in any window size,
// nearest-neighbour scaled by the renderer, with black borders. The show's thread hands over each
// finished 320 x 200 picture; the latest one is uploaded once and presented at the display's own
// pace (vsync where the host offers it), so a 60 Hz display skips some and a 144 Hz display holds
// each for two refreshes, and the show never waits for either.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/hostinput.h"
#include "host/screenshot.h"
#include "host/sdl/display_loss.h"
#include "host/sdl/display_sdl.h"
#include "host/sdl/handoff.h"
#include "host/sdl/textscreen_sdl.h"
#include "machine/videocard.h"

namespace {

// With a window open, its events are read at least this often even when no picture comes
// (the show loads its closing scene, or waits at the console).
constexpr std::chrono::milliseconds kEventPollInterval{5};

struct SdlDisplay {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool havePicture = false;  // the texture holds the card's latest picture
  bool redraw = false;       // the window needs drawing again (exposed, resized)
  const uint32_t* shown = nullptr;  // that picture, the main thread's until the next one comes
};

SdlDisplay Display;
// Set once the display went away: nothing of SDL's video is touched again.
bool Lost = false;
// The thread that serves the window, the only one that calls into the display.
std::thread::id ServingThread;
// The window's title: the show's own until the show names the invitation (SetHostTitle).
std::string Title = "ZEB '98";
// The exit status of a show whose display went away under it (and which ended otherwise well).
constexpr int kDisplayLostStatus = 1;

[[noreturn]] void DisplayFailed(const char* what) {
  std::fprintf(stderr, "zebinvit: cannot open the show's window (%s: %s)\n", what, SDL_GetError());
  EndOnMainThread(1);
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
// only the displays the environment names are tried, then Windows' own (which an SDL built for
// Windows has alone; the Linux one does not know the name), then the console's (KMS/DRM).
void StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return;
  const bool driverChosen = Set("SDL_VIDEODRIVER");
  if (!driverChosen) {
    std::string drivers;
    if (Set("DISPLAY")) drivers += "x11,";
    if (Set("WAYLAND_DISPLAY")) drivers += "wayland,";
    drivers += "windows,kmsdrm";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  WatchForDisplayLoss();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) DisplayFailed("no display");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_SetError("only the \"%s\" video driver, which shows nothing", driver);
    DisplayFailed("no display");
  }
}

// An OpenGL renderer drawn by the CPU (Mesa's llvmpipe and softpipe, and the like: no GPU).
bool SoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer's context is current on this thread; GL_RENDERER is 1F01h.
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(getString(0x1F01));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

// SDL's software renderer, drawing into the window's own (shared-memory) image rather than
// into a texture of yet another renderer.
SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
  if (!Set("SDL_FRAMEBUFFER_ACCELERATION")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// The first renderer SDL offers, vsynced where it can be. Without a GPU, an OpenGL renderer
// costs most of a core to scale the picture (measured under Xvfb: about 80% of one against
// about 20% for the whole show with the software renderer), so then the software one; a
// renderer the viewer names in SDL_RENDER_DRIVER is kept.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  const char* chosen = std::getenv("SDL_RENDER_DRIVER");
  if (chosen != nullptr && std::strcmp(chosen, "software") == 0) return CreateSoftwareRenderer(window);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer != nullptr && !Set("SDL_RENDER_DRIVER") && SoftwareOpenGl(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (renderer == nullptr) renderer = CreateSoftwareRenderer(window);
  return renderer;
}

// The window stays hidden until its renderer is made: an OpenGL renderer makes SDL destroy the
// window and make another one (with an OpenGL visual, on X11 and wherever SDL falls back to
// OpenGL on Windows), and a close, or a destroy from another program, sent to the first window
// the viewer saw would go to a window that is gone (the close unseen, the show running on).
void OpenWindow() {
  StartVideo();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int width = 0, height = 0;
  DefaultWindowSize(&width, &height);
  Display.window = SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (Display.window == nullptr) DisplayFailed("no window");
  Display.renderer = CreateRenderer(Display.window);
  if (Display.renderer == nullptr) DisplayFailed("no renderer");
  Display.texture = SDL_CreateTexture(Display.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      kPictureWidth, kPictureHeight);
  if (Display.texture == nullptr) DisplayFailed("no texture");
  SDL_ShowWindow(Display.window);
  SDL_ShowCursor(SDL_DISABLE);  // hidden over the window only; the pointer is never grabbed
}

void CloseWindow() {
  ForgetTextScreen();
  if (Display.texture != nullptr) SDL_DestroyTexture(Display.texture);
  if (Display.renderer != nullptr) SDL_DestroyRenderer(Display.renderer);
  if (Display.window != nullptr) SDL_DestroyWindow(Display.window);
  Display = SdlDisplay{};
}

// Borders black, the picture (or black when the card shows nothing this display can draw) in
// the largest 4:3 rectangle of the window.
void DrawWindow() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(Display.renderer, &width, &height) != 0) return;
  const PictureRect fit = FitPicture(width, height);
  const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
  SDL_SetRenderDrawColor(Display.renderer, 0, 0, 0, 255);
  SDL_RenderClear(Display.renderer);
  if (!DrawTextScreen(Display.renderer, target) && Display.havePicture) {
    SDL_RenderCopy(Display.renderer, Display.texture, nullptr, &target);
  }
  SDL_RenderPresent(Display.renderer);
  Display.redraw = false;
}

// The card's mode is read here while the show's thread waits for this request to be served.
void FollowModeChange() {
  if (CurrentScreen().kind == ScreenKind::Text) {
    // The terminal is the text screen; started without one, the window is (textscreen_sdl.h).
    if (Display.window != nullptr && TextScreenFollowsCard(Display.renderer)) {
      DrawWindow();
    } else {
      CloseWindow();
    }
    return;
  }
  if (Display.window == nullptr) OpenWindow();
  TextScreenFollowsCard(Display.renderer);  // off
  Display.havePicture = false;
  DrawWindow();
}

void ReadWindowEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_WINDOWEVENT) {
      const Uint8 what = event.window.event;
      if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED) Display.redraw = true;
      continue;
    }
    TranslateHostEvent(event);
  }
}

// The latest finished picture, uploaded once at 320 x 200; the renderer scales it.
void ShowLatestPicture() {
  bool havePicture = false;
  const uint32_t* picture = MailboxTakeFresh(&havePicture);
  if (picture != nullptr) {
    if (havePicture) SDL_UpdateTexture(Display.texture, nullptr, picture, kPictureWidth * 4);
    Display.havePicture = havePicture;
    Display.shown = havePicture ? picture : nullptr;
    Display.redraw = true;
  }
  if (Display.redraw) DrawWindow();
}

}  // namespace

void ServeWindow() {
  ServingThread = std::this_thread::get_id();
  for (;;) {
    int status = 0;
    const auto timeout = Display.window != nullptr ? kEventPollInterval : std::chrono::milliseconds{0};
    const WindowRequest request = WaitForWindowWork(timeout, &status);
    if (request == WindowRequest::End) {
      // A close that came after the show took its last one is the viewer's answer already.
      if (Display.window != nullptr && !EndedBySignal() && !TakeHostEnd()) WaitOnTextScreen(Display.renderer, DrawWindow);
      EndOnMainThread(status);
    }
    // Before a mode change: the show names its window before the window opens.
    if (TakeWindowTitle(&Title) && Display.window != nullptr) SDL_SetWindowTitle(Display.window, Title.c_str());
    if (request == WindowRequest::ModeChanged) {
      FollowModeChange();
      WindowRequestServed();
    }
    if (Display.window == nullptr) continue;
    ReadWindowEvents();
    ShowLatestPicture();
  }
}

void EndOnMainThread(int status) {
  std::fflush(nullptr);
  if (Lost) {
    if (status == 0) status = kDisplayLostStatus;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // SDL's video stays as the display left it
  } else if (SDL_WasInit(0) != 0) {
    SDL_Quit();
  }
  std::_Exit(status);
}

// The window's requests are answered without it: the show's own way down (the music stopped,
// the card back in text mode, the closing text on the terminal) then ends the process.
void DisplayLost(const char* what) {
  std::fprintf(stderr, "zebinvit: the display went away (%s); the show ends\n", what);
  if (std::this_thread::get_id() != ServingThread) {  // no thread but the main one calls into it
    std::fflush(nullptr);
    std::_Exit(kDisplayLostStatus);
  }
  Lost = true;
  Display = SdlDisplay{};  // its window, renderer and texture went with the display
  QueueHostEnd();
  for (;;) {
    int status = 0;
    const WindowRequest request = WaitForWindowWork(std::chrono::milliseconds{0}, &status);
    if (request == WindowRequest::End) EndOnMainThread(status);
    if (request == WindowRequest::ModeChanged) WindowRequestServed();
  }
}

bool SdlDisplayLost() { return Lost; }

void SdlToggleFullscreen() {
  if (Display.window == nullptr) return;
  const bool fullscreen = (SDL_GetWindowFlags(Display.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(Display.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlSaveScreenshot() {
  if (Display.shown == nullptr) return;  // text mode: no picture to take
  static uint8_t rgb[kPicturePixels * 3];
  for (int i = 0; i < kPicturePixels; ++i) {
    const uint32_t pixel = Display.shown[i];  // 00RRGGBBh
    rgb[3 * i] = static_cast<uint8_t>(pixel >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixel >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixel);
  }
  SaveScreenshot(rgb);
}

int SdlPictureHeight() {
  if (Display.window == nullptr) return 0;
  int width = 0, height = 0;
  SDL_GetWindowSize(Display.window, &width, &height);
  return FitPicture(width, height).height;
}
