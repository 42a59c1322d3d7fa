// The virtual-time host: no window, no devices. A presented frame is the only thing that moves
// time on, by exactly 1/fps second, and the scripted keys arrive at the frames, ticks or seconds
// their script names, so a run is the same every time.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/keyboard.h"
#include "music/sound.h"
#include "music/virtual/sound_virtual.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
#include "platform/videocard.h"
#include "platform/virtual/capture.h"

VirtualHostState VirtualHost;

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;

// The displayed picture of the frame being recorded; static so that no frame allocates.
std::array<uint8_t, kPictureWidth * kPictureHeight * 3> Picture;

volatile std::sig_atomic_t EndSignalled = 0;

void OnEndSignal(int) { EndSignalled = 1; }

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
      const int32_t ticks = TickCount.load();
      return ticks >= 0 && static_cast<uint64_t>(ticks) >= event.when;
    }
    case EventClock::Seconds:
      return VirtualHost.showTimeFrames >= event.when;
  }
  return false;
}

void Deliver(const ScriptEvent& event) {
  switch (event.action) {
    case EventAction::Down:
      SendKey(event.scan, event.extended, false);
      break;
    case EventAction::Up:
      SendKey(event.scan, event.extended, true);
      break;
    case EventAction::Tap:
      SendKey(event.scan, event.extended, false);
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

// As if the window had been closed: the show's own end handler takes everything down.
[[noreturn]] void EndFromOutside() {
  if (VirtualHost.endHandler != nullptr) {
    VirtualHost.endHandler();
  }
  EndProcess(0);
}

bool WantsFramePicture(uint64_t k) {
  const VirtualHostConfig& config = VirtualHost.config;
  return !config.framesDir.empty() && (!config.frameList || config.frameList->Contains(k));
}

void RecordTraceLine(uint64_t k) {
  char line[128];
  const int length =
      std::snprintf(line, sizeof line, "%llu\t%ld\t%u\t%u\t%s\n", static_cast<unsigned long long>(k),
                    static_cast<long>(TickCount.load()), static_cast<unsigned>(MusicPosition.order.load()),
                    static_cast<unsigned>(MusicPosition.row.load()),
                    Hex64(Fnv1a64(Picture.data(), Picture.size())).c_str());
  if (length > 0) {
    VirtualHost.trace.append(line, static_cast<std::size_t>(length));
  }
}

void WriteFramePicture(uint64_t k) {
  char name[40];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
  const std::string path = VirtualHost.config.framesDir + name;
  if (!WritePng(path, Picture.data(), kPictureWidth, kPictureHeight)) {
    std::fprintf(stderr, "zebcapture: cannot write %s\n", path.c_str());
    EndProcess(1);
  }
}

}  // namespace

uint32_t AudioFramesForFrame(uint64_t k, uint32_t fps) {
  if (fps == 0) {
    return 0;
  }
  // Whole frames of show time at each frame's start, so no rounding error ever accumulates.
  const uint64_t rate = kVirtualSampleRate;
  return static_cast<uint32_t>((k + 1) * rate / fps - k * rate / fps);
}

void ConfigureVirtualHost(const VirtualHostConfig& config) {
  VirtualHost.config = config;
  VirtualHost.delivered.assign(config.events.size(), 0);
  VirtualHost.firstUndelivered = 0;
}

void ResetVirtualHost() {
  VirtualHost = VirtualHostState{};
  EndSignalled = 0;
}

void HostStartup() {
  // Ctrl-C on a long capture ends the show in order, so the trace and the sound still get written.
  std::signal(SIGINT, OnEndSignal);
  std::signal(SIGTERM, OnEndSignal);
}

void PumpHostEvents() {
  if (EndSignalled != 0) {
    EndFromOutside();
  }
  DeliverDueKeyUps();
  DeliverDueEvents(false);
  const auto& maxFrames = VirtualHost.config.maxFrames;
  if (maxFrames && VirtualHost.presentedFrames >= *maxFrames) {
    EndFromOutside();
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
  const bool wantPicture = WantsFramePicture(k);
  // Only a trace or a frame file needs the picture; benchmarks present frames without either.
  if (VirtualHost.config.trace || wantPicture) {
    Picture.fill(0);
    DisplayedPicture(Picture.data());
    if (VirtualHost.config.trace) {
      RecordTraceLine(k);
    }
    if (wantPicture) {
      WriteFramePicture(k);
    }
  }
  VirtualHost.presentedFrames = k + 1;
  const uint32_t frames = AudioFramesForFrame(k, VirtualHost.config.fps);
  VirtualHost.showTimeFrames += frames;
  VirtualAdvanceTime(frames);
}

// Nothing to open or close: the capture reads the card's screen when it records a frame.
void DisplayModeChanged() {}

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
