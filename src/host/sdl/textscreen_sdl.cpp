// The window as the text screen (textscreen_sdl.h): the card draws its text memory with the
// font converted at build time (DisplayedTextPicture, TextModeFont); this uploads the picture and
// waits for the viewer at the end.
#include "host/sdl/textscreen_sdl.h"

#include <SDL.h>

#include <cstring>

#include "host/picture.h"
#include "host/sdl/outside_end.h"
#include "machine/console.h"
#include "machine/textfont.h"
#include "machine/videocard.h"

namespace {

// How often the wait looks for SIGINT and SIGTERM between the window's events.
constexpr int kSignalPollMilliseconds = 20;

struct TextScreen {
  SDL_Texture* texture = nullptr;
  bool on = false;
};

TextScreen Screen;
uint32_t Pixels[kTextScreenWidth * kTextScreenHeight];

bool DisplayShowsSomething() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool Upload(SDL_Renderer* renderer) {
  if (!DisplayedTextPicture(TextModeFont, Pixels)) return false;
  if (Screen.texture == nullptr) {
    Screen.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       kTextScreenWidth, kTextScreenHeight);
  }
  return Screen.texture != nullptr &&
         SDL_UpdateTexture(Screen.texture, nullptr, Pixels, kTextScreenWidth * static_cast<int>(sizeof(uint32_t))) == 0;
}

// The viewer's answer: a key going down (not its auto-repeat), a click, the window's close.
bool EndsTheWait(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: return event.key.repeat == 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_QUIT: return true;
    case SDL_WINDOWEVENT: return event.window.event == SDL_WINDOWEVENT_CLOSE;
    default: return false;
  }
}

bool NeedsRedraw(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT &&
         (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

}  // namespace

bool TextScreenFollowsCard(SDL_Renderer* renderer) {
  Screen.on = CurrentScreen().kind == ScreenKind::Text && !ConsoleHasTerminal() && DisplayShowsSomething() &&
              Upload(renderer);
  return Screen.on;
}

bool DrawTextScreen(SDL_Renderer* renderer, const SDL_Rect& target) {
  if (!Screen.on) return false;
  SDL_RenderCopy(renderer, Screen.texture, nullptr, &target);
  return true;
}

void WaitOnTextScreen(SDL_Renderer* renderer, void (*redraw)()) {
  if (!Screen.on || !Upload(renderer)) return;
  // Keys and clicks that came before the text showed answer nothing (the Escape that ended the
  // show, its release).
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  redraw();
  for (;;) {
    if (TakeOutsideEnd()) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kSignalPollMilliseconds) == 0) continue;
    if (EndsTheWait(event)) return;
    if (NeedsRedraw(event)) redraw();
  }
}

void ForgetTextScreen() {
  if (Screen.texture != nullptr) SDL_DestroyTexture(Screen.texture);
  Screen = TextScreen{};
}
