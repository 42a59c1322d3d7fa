// The program's side of its contract with the page (page_contract.h): the page's functions it
// calls, each reaching the runner's `zebPage` object (web/page/zeb-show.js), and the state
// record the page's script API reads.
#include "host/web/page_contract.h"

#include <emscripten.h>

#include <cstdint>

#include "driver/demo.h"
#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "scenes/scenes.h"
#include "show/show.h"

// ---- The page's side ----------------------------------------------------------------------

EM_JS(void, ZebPagePicture, (const uint8_t* rgba), { Module.zebPage.picture(rgba); });
EM_JS(void, ZebPageMode, (int text), { Module.zebPage.mode(text !== 0); });
EM_JS(void, ZebPageSleepUntil, (double deadline), {
  Asyncify.handleSleep(function(wakeUp) { Module.zebPage.sleepUntil(deadline, wakeUp); });
});
EM_JS(int, ZebPageConsoleKey, (), {
  return Asyncify.handleSleep(function(wakeUp) { Module.zebPage.consoleKey(wakeUp); });
});
EM_JS(int, ZebPageAudioRate, (), { return Module.zebPage.audioRate(); });
EM_JS(void, ZebPageAudioFlush, (), { Module.zebPage.audioFlush(); });

// ---- The state record -----------------------------------------------------------------------

namespace {

// Which of the timeline's six loops the show is in, told from what the loops leave behind: the
// closing scene once it is set up, the browser once it has drawn (its orbit has dots); before
// that, the opening's loops end at music positions (the title at order 2 past row 16, the ring
// at order 6 past row 30, the panel's fade-in at level 30, the text's at order 7), and the music
// only moves forward until the browser.
int32_t TimelineLoop(uint16_t order, uint16_t row) {
  if (ClosingScene != nullptr) return 6;
  if (DotCount > 0) return 5;
  if (order < 2 || (order == 2 && row <= 16)) return 1;
  if (order < 6 || (order == 6 && row <= 30)) return 2;
  if (order == 6 && 2 * int32_t{row} - 64 < 30) return 3;
  return 4;
}

}  // namespace

EMSCRIPTEN_KEEPALIVE void zeb_web_state(PageState* out) {
  const uint16_t order = MusicPosition.order.load();
  const uint16_t row = MusicPosition.row.load();
  out->tick = TickCount.load();
  out->order = order;
  out->row = row;
  out->loop = TimelineLoop(order, row);
  out->scroll = ScrollPosition;
  out->sceneStart = SceneStartTick;
  out->dots = DotCount;
}
