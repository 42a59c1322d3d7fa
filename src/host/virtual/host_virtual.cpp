// The virtual-time host: no window, no devices. A presented frame is the only thing that moves
// time on, by exactly 1/fps second, and the scripted keys arrive at the frames, ticks or seconds
// their script names, so a run is the same every time.
#include "host/virtual/host_virtual.h"

#include <cstdio>

#include "host/end_request.h"
#include "host/host.h"
#include "host/picture.h"
#include "host/screenshot.h"
#include "machine/console.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/videocard.h"

VirtualHostState VirtualHost;

namespace {

VirtualHostHooks Hooks;

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;

void SendKey(uint8_t scan, bool extended, bool release) {
  if (extended) {
    RaiseKeyboardInterrupt(kExtendedPrefix);
  }
  RaiseKeyboardInterrupt(release ? static_cast<uint8_t>(scan | kBreakBit) : scan);
}

bool IsDue(const ScriptEvent& event) {
  switch (event.clock) {
    case EventClock::Frame:
      return event.when <= VirtualHost.presentedFrames;
    case EventClock::Tick: {
      if (Hooks.frameClock == nullptr) return false;
      const int32_t ticks = Hooks.frameClock();
      return ticks >= 0 && static_cast<uint64_t>(ticks) >= event.when;
    }
    case EventClock::Seconds:
      return VirtualHost.showTimeFrames >= event.when;
  }
  return false;
}

// The screenshot key as the live host has it: the picture on the card's screen now, the one the
// last presented frame left. F12 goes on to the keyboard as well, like every key.
void TakeScreenshot() {
  static uint8_t picture[kScreenshotWidth * kScreenshotHeight * 3];  // no allocation per key
  if (DisplayedPicture(picture)) SaveScreenshot(picture);
}

void PressKey(const ScriptEvent& event) {
  if (event.scan == kScreenshotScan && !event.extended) TakeScreenshot();
  SendKey(event.scan, event.extended, false);
}

void Deliver(const ScriptEvent& event) {
  switch (event.action) {
    case EventAction::Down:
      PressKey(event);
      break;
    case EventAction::Up:
      SendKey(event.scan, event.extended, true);
      break;
    case EventAction::Tap:
      PressKey(event);
      VirtualHost.pendingUps.push_back({VirtualHost.presentedFrames + 1, event.scan, event.extended});
      break;
    case EventAction::Mouse:
      MouseAddMotion(0, event.mouseDy);
      break;
    case EventAction::Console:
      VirtualHost.consoleKeys.push_back(event.consoleByte);
      break;
  }
}

// The up halves of taps come first: they stem from events already delivered.
void DeliverDueKeyUps() {
  auto& ups = VirtualHost.pendingUps;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ups.size(); ++i) {
    if (ups[i].dueFrame <= VirtualHost.presentedFrames) {
      SendKey(ups[i].scan, ups[i].extended, true);
    } else {
      ups[kept++] = ups[i];
    }
  }
  ups.resize(kept);
}

// Every due event of the script, in file order; `consoleOnly` takes the console keys alone.
void DeliverDueEvents(bool consoleOnly) {
  const auto& events = VirtualHost.config.events;
  auto& delivered = VirtualHost.delivered;
  for (std::size_t i = VirtualHost.firstUndelivered; i < events.size(); ++i) {
    if (delivered[i] != 0 || (consoleOnly && events[i].action != EventAction::Console) || !IsDue(events[i])) {
      continue;
    }
    delivered[i] = 1;
    Deliver(events[i]);
  }
  while (VirtualHost.firstUndelivered < events.size() && delivered[VirtualHost.firstUndelivered] != 0) {
    ++VirtualHost.firstUndelivered;
  }
}

}  // namespace

// As if the window had been closed: the show's own end handler takes everything down.
void EndVirtualShow() {
  if (VirtualHost.endHandler != nullptr) {
    VirtualHost.endHandler();
  }
  EndProcess(0);
}

uint32_t AudioFramesForFrame(uint64_t k, uint32_t fps) {
  if (fps == 0) {
    return 0;
  }
  // Whole frames of show time at each frame's start, so no rounding error ever accumulates.
  const uint64_t rate = kVirtualShowRate;
  return static_cast<uint32_t>((k + 1) * rate / fps - k * rate / fps);
}

void ConfigureVirtualHost(const VirtualHostConfig& config) {
  VirtualHost.config = config;
  VirtualHost.delivered.assign(config.events.size(), 0);
  VirtualHost.firstUndelivered = 0;
}

void SetVirtualHostHooks(const VirtualHostHooks& hooks) { Hooks = hooks; }

void ResetVirtualHost() {
  VirtualHost = VirtualHostState{};
  ResetScreenshots();
  (void)TakeEndRequest();  // a request of an earlier run is not this one's
}

// Ctrl+C (or Ctrl+Break, or SIGTERM) on a long capture ends the show in order, so everything
// recorded still gets written.
void HostStartup() { InstallEndRequestHandlers(); }

void PumpHostEvents() {
  if (TakeEndRequest()) {
    EndVirtualShow();
  }
  DeliverDueKeyUps();
  DeliverDueEvents(false);
  const auto& maxFrames = VirtualHost.config.maxFrames;
  if (maxFrames && VirtualHost.presentedFrames >= *maxFrames) {
    EndVirtualShow();
  }
}

void SetExternalEndHandler(ExternalEndHandler handler) { VirtualHost.endHandler = handler; }

// No window to serve: the show runs on the calling thread; its end is EndProcess's ProcessEnd.
void RunHost(ShowMain show, int argc, char** argv) {
  show(argc, argv);
  EndProcess(0);
}

void DisplayFrameWritten() {
  const uint64_t k = VirtualHost.presentedFrames;
  const uint32_t frames = AudioFramesForFrame(k, VirtualHost.config.fps);
  if (Hooks.framePresented != nullptr) Hooks.framePresented(k, frames);
  VirtualHost.presentedFrames = k + 1;
  VirtualHost.showTimeFrames += frames;
  if (VirtualHost.config.framePresented != nullptr) {
    VirtualHost.config.framePresented(k + 1);
  }
}


void SetHostTitle(const char* title) { VirtualHost.title = title; }

int HostWaitConsoleKey() {
  // The console wait comes before the first pass of the timeline, so a scripted console key that
  // is already due is taken here rather than at the next pump.
  if (VirtualHost.consoleKeys.empty()) {
    DeliverDueEvents(true);
  }
  if (VirtualHost.consoleKeys.empty()) {
    return TerminalWaitKey();
  }
  const uint8_t key = VirtualHost.consoleKeys.front();
  VirtualHost.consoleKeys.pop_front();
  return key;
}

void EndProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  throw ProcessEnd{status};
}
