// The program's side of its contract with the page (page_contract.h): the page's functions it
// calls, each reaching the runner's `zebPage` object (web/page/zeb-show.js), (the state
// record the page's script API reads is filled by the program, apps/zebweb.cpp: it reads the
// layers above the host).
#include "host/web/page_contract.h"

#include <emscripten.h>

#include <cstdint>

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
