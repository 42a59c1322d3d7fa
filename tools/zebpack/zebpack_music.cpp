// zebpack music FILE.xm: when the show's timeline changes with a given module. The module plays
// on the sound system's virtual backend as zebcapture plays it (the same pieces, the frame
// clock's timer callback, 1/70 s of show time a presented frame), and the opening's loops are
// stepped with the tests they end on (scenes/cues.h), one pass a presented frame as in
// driver/demo.cpp. The loops read nothing but the music position and the frame clock, and those
// move only with presented frames, so neither the pack nor any picture is needed and every frame
// told is the show's own.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/pacer.h"
#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "music/virtual/sound_virtual.h"
#include "scenes/cues.h"
#include "zebpack.h"

namespace {

// The live show's pace, which zebcapture keeps by default.
constexpr uint64_t kFramesPerSecond = kSlotsPerSecond;
// A loop still waiting after this long is taken to wait for ever: only a module that stays in
// one order (a jump to itself) gets this far, since a jump back to an earlier order is seen as
// soon as the music plays the same again.
constexpr uint64_t kLongestWait = 10 * 60 * kFramesPerSecond;
// The title may wait on black for the music this long before it is worth a warning.
constexpr uint64_t kLongestBlackWait = kFramesPerSecond;

// The frame clock, on the sound system's timer at the show's period as OnTimerTick counts it
// (the keyboard's own handler would bring the emulated PC along).
int32_t Ticks = 0;
void CountTick() { ++Ticks; }

struct Position {
  uint16_t order = 0;
  uint16_t row = 0;  // MusicPosition's row value: the row's index + 1, 0 before the first row
};

// What a pass reads when it draws frame `frame`.
struct Moment {
  uint64_t frame = 0;
  int32_t tick = 0;
  Position at;
};

// The music at `frame` lies before where it was at the frame before.
struct JumpBack {
  uint64_t frame = 0;
  Position from, to;
};

// The module playing, one presented frame at a time, and what its positions have done so far.
struct Playback {
  Moment now;
  // Jumps to an earlier order so far (the module's end, its restart, or a pattern break back).
  std::vector<JumpBack> orderJumps;
  std::optional<JumpBack> lastRowJump;  // back within one order
  // Each position's latest arrival: its frame, and the order jumps before it.
  struct Arrival {
    uint64_t frame;
    uint64_t orderJumps;
  };
  std::unordered_map<uint32_t, Arrival> arrivals;
  // The earlier arrival at the position just come back to across a jump to an earlier order:
  // XM's jumps take no conditions, so from that frame on the music plays the same again.
  std::optional<uint64_t> repeatsFrom;
};

// Show time at the start of frame `frame`, in whole audio frames: the frames' shares never add
// up a rounding error.
uint64_t FrameStart(uint64_t frame) { return frame * kVirtualSampleRate / kFramesPerSecond; }

double Seconds(uint64_t frame) { return static_cast<double>(FrameStart(frame)) / kVirtualSampleRate; }

// The row as a tracker shows it, counted from 0.
int TrackerRow(uint16_t row) { return row == 0 ? 0 : row - 1; }

std::string PositionText(Position at) {
  return "order " + std::to_string(at.order) + " row " + std::to_string(TrackerRow(at.row));
}

std::string FrameText(uint64_t frame) {
  char text[64];
  std::snprintf(text, sizeof text, "frame %" PRIu64 " (%.2f s)", frame, Seconds(frame));
  return text;
}

uint32_t PositionKey(Position at) { return (uint32_t{at.order} << 16) | at.row; }

void NoteArrival(Playback& p, Position previous) {
  const Position at = p.now.at;
  if (at.order < previous.order) {
    p.orderJumps.push_back(JumpBack{p.now.frame, previous, at});
  } else if (at.order == previous.order && at.row < previous.row) {
    p.lastRowJump = JumpBack{p.now.frame, previous, at};
  }
  const Playback::Arrival arrival{p.now.frame, p.orderJumps.size()};
  const auto [entry, fresh] = p.arrivals.try_emplace(PositionKey(at), arrival);
  if (!fresh) {
    if (entry->second.orderJumps != arrival.orderJumps) p.repeatsFrom = entry->second.frame;
    entry->second = arrival;
  }
}

Moment ReadMoment(uint64_t frame) {
  return Moment{frame, Ticks, Position{MusicPosition.order.load(), MusicPosition.row.load()}};
}

// The show presents a frame: show time moves on by the frame's share.
void Present(Playback& p) {
  const uint64_t next = p.now.frame + 1;
  VirtualAdvanceTime(static_cast<uint32_t>(FrameStart(next) - FrameStart(p.now.frame)));
  const Position previous = p.now.at;
  p.now = ReadMoment(next);
  if (p.now.at.order != previous.order || p.now.at.row != previous.row) NoteArrival(p, previous);
}

// The music started as the show starts it: the module, then the frame clock, at show time 0.
Playback StartPlayback(SoundModule* module) {
  StartMusic(module);
  Ticks = 0;
  AddTimerCallback(CountTick, kFrameClockPeriod);
  if (SoundError != kSoundOk) throw ToolError{"the sound system could not play the module"};
  Playback p;
  p.now = ReadMoment(0);
  p.arrivals.emplace(PositionKey(p.now.at), Playback::Arrival{0, 0});
  return p;
}

// ---- the opening's loops ---------------------------------------------------------------------

struct LoopEnd {
  uint64_t first = 0;           // the loop's first frame
  bool byOrder = false;         // ended by its test before a pass (an order reached)
  std::optional<Moment> next;   // the next loop's first moment; none when it waits for ever
  std::string never;            // then why
};

// Why a loop that began at `first` will never end, or nothing while it still may.
std::optional<std::string> Stalled(const Playback& p, uint64_t first) {
  if (p.repeatsFrom && *p.repeatsFrom >= first && !p.orderJumps.empty()) {
    const JumpBack& jump = p.orderJumps.back();
    return "it goes back from " + PositionText(jump.from) + " to " + PositionText(jump.to) + " at " +
           FrameText(jump.frame) + " and plays the same again";
  }
  if (p.now.frame - first < kLongestWait) return std::nullopt;
  std::string why = "it is still at " + PositionText(p.now.at) + " after ten minutes";
  if (p.lastRowJump && p.lastRowJump->frame >= first)
    why += " (it goes back from row " + std::to_string(TrackerRow(p.lastRowJump->from.row)) + " to row " +
           std::to_string(TrackerRow(p.lastRowJump->to.row)) + " of order " + std::to_string(p.lastRowJump->to.order) + ")";
  return why;
}

LoopEnd Ended(LoopEnd end, const Playback& p, bool byOrder) {
  end.byOrder = byOrder;
  end.next = p.now;
  return end;
}

LoopEnd Never(LoopEnd end, std::string why) {
  end.never = std::move(why);
  return end;
}

struct TitleSeen {
  std::optional<Moment> flash;  // the first frame of the second phase
  std::optional<Moment> black;  // its first frame faded out to black
  Moment last;                  // the last frame drawn
};

// RunTitle: the order test before a pass, the row test after it.
LoopEnd StepTitle(Playback& p, TitleSeen& seen) {
  LoopEnd end;
  end.first = p.now.frame;
  for (;;) {
    if (TitleOverBeforePass(p.now.at.order)) return Ended(end, p, true);
    if (!TitleFirstPhase(p.now.at.order)) {
      if (!seen.flash) seen.flash = p.now;
      if (!seen.black && TitleFadeLevel(p.now.tick) <= 0) seen.black = p.now;
    }
    seen.last = p.now;
    Present(p);
    if (TitleOverAfterPass(p.now.at.order, p.now.at.row)) return Ended(end, p, false);
    if (auto why = Stalled(p, end.first)) return Never(end, *why);
  }
}

struct RingSeen {
  std::optional<Moment> caption;    // the first frame with the caption
  std::optional<Moment> crossFade;  // the first frame of the cross-fade
  Moment last;
  int32_t lastSceneFrame = 0;
};

// RunParticleRing, with its scene's time as the ring reads it.
LoopEnd StepRing(Playback& p, RingSeen& seen) {
  LoopEnd end;
  end.first = p.now.frame;
  int32_t startTick = 0;
  for (;;) {
    if (RingOverBeforePass(p.now.at.order)) return Ended(end, p, true);
    if (startTick == 0) startTick = p.now.tick;
    const int32_t sceneFrame = p.now.tick - startTick;
    if (RingCaptionShown(sceneFrame) && !seen.caption) seen.caption = p.now;
    if (RingCrossFading(p.now.at.order) && !seen.crossFade) seen.crossFade = p.now;
    seen.last = p.now;
    seen.lastSceneFrame = sceneFrame;
    Present(p);
    if (RingOverAfterPass(p.now.at.order, p.now.at.row)) return Ended(end, p, false);
    if (auto why = Stalled(p, end.first)) return Never(end, *why);
  }
}

struct FadeSeen {
  std::optional<int32_t> lastLevel;  // of the last pass drawn; none when none was
  Moment last;
};

// RunPanelFadeIn (its background presented once first) and RunTextFadeIn.
LoopEnd StepFadeIn(Playback& p, bool (*overBeforePass)(uint16_t), int32_t (*level)(int32_t), bool presentFirst,
                   FadeSeen& seen) {
  LoopEnd end;
  end.first = p.now.frame;
  if (presentFirst) Present(p);
  for (;;) {
    if (overBeforePass(p.now.at.order)) return Ended(end, p, true);
    const int32_t passLevel = level(p.now.at.row);
    seen.lastLevel = passLevel;
    seen.last = p.now;
    Present(p);
    if (FadeInDone(passLevel)) return Ended(end, p, false);
    if (auto why = Stalled(p, end.first)) return Never(end, *why);
  }
}

// The browser with Escape at its first frame, its fade-out, and the closing scene to its end
// (RunBrowser, RunClosing): the frames from the Escape to the show's last one.
uint64_t StepClosing(Playback& p) {
  const uint64_t escape = p.now.frame;
  for (int32_t level = kFadeOutFirstLevel; level != 0;) {
    --level;
    Present(p);
  }
  const int32_t startTick = p.now.tick;
  bool ending = false;
  for (int32_t level = kFadeOutFirstLevel; level != 0;) {
    if (ClosingOver(p.now.tick - startTick)) ending = true;
    if (ending) --level;
    Present(p);
  }
  return p.now.frame - escape;
}

// The first jump to an earlier order after frame `from`, within the longest wait from there.
std::optional<JumpBack> NextOrderJump(Playback& p, uint64_t from) {
  for (;;) {
    for (const JumpBack& jump : p.orderJumps)
      if (jump.frame > from) return jump;
    if (p.now.frame - from >= kLongestWait) return std::nullopt;
    Present(p);
  }
}

// ---- what is told ------------------------------------------------------------------------------

struct Report {
  std::vector<std::string> lines;  // the table of cues
  std::vector<std::string> notes;  // what follows the opening
  std::vector<std::string> warnings;
  bool stuck = false;  // a loop waits for ever
};

void Line(Report& report, const Moment& at, const std::string& what) {
  char text[96];
  std::snprintf(text, sizeof text, "%7" PRIu64 " %8.2f %6u %4d  ", at.frame, Seconds(at.frame), static_cast<unsigned>(at.at.order),
                TrackerRow(at.at.row));
  report.lines.push_back(text + what);
}

// The smallest row value whose level a fade-in is done at, as a tracker row.
int DoneRow(int32_t (*level)(int32_t)) {
  int32_t row = 0;
  while (row < 0xFFFF && !FadeInDone(level(row))) ++row;
  return TrackerRow(static_cast<uint16_t>(row));
}

std::string OrderOrRow(uint16_t endOrder, int32_t lastRow, uint16_t lastOrder) {
  // "row value > lastRow" is "tracker row >= lastRow".
  return "order " + std::to_string(endOrder) + ", or row " + std::to_string(lastRow) + " of order " +
         std::to_string(lastOrder);
}

std::string OrderOrAnyRow(uint16_t endOrder, int32_t (*level)(int32_t)) {
  return "order " + std::to_string(endOrder) + ", or row " + std::to_string(DoneRow(level)) + " of any order";
}

// A loop that never ends: the warning, with what it waits for, and what the viewer then sees.
bool Stuck(Report& report, const LoopEnd& end, const std::string& loop, const std::string& waitsFor,
           const std::string& seen) {
  if (end.next) return false;
  report.warnings.push_back(loop + " waits for " + waitsFor + ", which the module never reaches: " + end.never +
                            "; " + seen + " until Escape");
  report.stuck = true;
  return true;
}

void TellTitle(Report& report, const TitleSeen& seen, const LoopEnd& end) {
  if (!seen.flash) {
    report.warnings.push_back("the title ends before its flash: the music goes from order 0 to order " +
                              std::to_string(end.next->at.order) + " at " + FrameText(end.next->frame));
    return;
  }
  Line(report, *seen.flash, "the title's flash (the music leaves order 0)");
  const int32_t flashTicks = seen.last.tick - seen.flash->tick + 1;
  if (flashTicks < kTitleFlashTicks)
    report.warnings.push_back("the title ends " + std::to_string(flashTicks) + " ticks into its flash, which takes " +
                              std::to_string(kTitleFlashTicks));
  if (!seen.black) {
    report.warnings.push_back("the title ends at tick " + std::to_string(seen.last.tick) +
                              ", before its picture has faded out (by tick " + std::to_string(kTitleFadeEndTick) +
                              " whatever the music)");
  } else if (const uint64_t wait = seen.last.frame + 1 - seen.black->frame; wait >= kLongestBlackWait) {
    char text[160];
    std::snprintf(text, sizeof text, "the title has faded out to black at %s and waits %.2f s more for the music",
                  FrameText(seen.black->frame).c_str(), Seconds(wait));
    report.warnings.emplace_back(text);
  }
}

void TellRing(Report& report, const RingSeen& seen, const LoopEnd& end) {
  if (seen.caption) Line(report, *seen.caption, "the ring's caption");
  if (!seen.caption) {
    report.warnings.push_back("the ring ends at its frame " + std::to_string(seen.lastSceneFrame) +
                              ", before its caption (from frame " + std::to_string(kRingCaptionFirstFrame + 1) + ")");
  } else if (!FadeInDone(RingCaptionLevel(seen.lastSceneFrame))) {
    report.warnings.push_back("the ring ends at its frame " + std::to_string(seen.lastSceneFrame) +
                              ", before its caption is fully in (level " +
                              std::to_string(RingCaptionLevel(seen.lastSceneFrame)) + " of " +
                              std::to_string(kFadeInDoneLevel) + ")");
  }
  if (seen.crossFade) Line(report, *seen.crossFade, "the cross-fade into the browser's picture (order " +
                                                        std::to_string(kRingCrossFadeOrder) + ")");
  if (!seen.crossFade) {
    report.warnings.push_back("the ring ends without its cross-fade: the music goes to order " +
                              std::to_string(end.next->at.order) + " without playing order " +
                              std::to_string(kRingCrossFadeOrder) + " during the ring");
  } else if (end.byOrder) {
    report.warnings.push_back("the cross-fade is cut at " + PositionText(seen.last.at) + ": order " +
                              std::to_string(kRingEndOrder) + " comes before row " + std::to_string(kRingLastRow));
  }
}

void TellFadeCut(Report& report, const FadeSeen& seen, const LoopEnd& end, const std::string& what,
                 uint16_t endOrder) {
  if (!end.byOrder) return;
  if (!seen.lastLevel) {
    report.warnings.push_back(what + " is not faded in at all: order " + std::to_string(endOrder) +
                              " has come by its first pass");
  } else if (!FadeInDone(*seen.lastLevel)) {
    report.warnings.push_back(what + "'s fade-in is cut at level " + std::to_string(*seen.lastLevel) + " of " +
                              std::to_string(kFadeInDoneLevel) + ", at " + PositionText(seen.last.at) + ": order " +
                              std::to_string(endOrder) + " comes first");
  }
}

// After the opening: the browser waits for the viewer, and the closing scene for no music.
void TellBrowser(Report& report, Playback& p) {
  const Moment browser = p.now;
  const uint64_t closing = StepClosing(p);
  const std::optional<JumpBack> jump = NextOrderJump(p, browser.frame);
  char text[256];
  std::snprintf(text, sizeof text, "the closing scene takes %" PRIu64 " frames (%.2f s) from the Escape, the browser's fade-out included",
                closing, Seconds(closing));
  report.notes.emplace_back(text);
  if (!jump) {
    report.notes.push_back("the module plays on for more than ten minutes of the browser without going back");
    return;
  }
  std::snprintf(text, sizeof text, "the module goes back from %s to %s at %s, %.2f s into the browser",
                PositionText(jump->from).c_str(), PositionText(jump->to).c_str(), FrameText(jump->frame).c_str(),
                Seconds(jump->frame) - Seconds(browser.frame));
  report.notes.emplace_back(text);
  if (jump->frame < browser.frame + closing) {
    report.notes.emplace_back("so the closing scene ends after that even when Escape comes at the browser's first frame");
  } else {
    const uint64_t latest = jump->frame - closing;
    std::snprintf(text, sizeof text, "an Escape by %s, %.2f s into the browser, ends the show before that",
                  FrameText(latest).c_str(), Seconds(latest) - Seconds(browser.frame));
    report.notes.emplace_back(text);
  }
}

// Each loop of the opening stepped, and what it saw told once it has ended.
LoopEnd TitleStage(Playback& p, Report& report) {
  TitleSeen seen;
  const LoopEnd end = StepTitle(p, seen);
  if (end.next) TellTitle(report, seen, end);
  return end;
}

LoopEnd RingStage(Playback& p, Report& report) {
  RingSeen seen;
  const LoopEnd end = StepRing(p, seen);
  if (end.next) TellRing(report, seen, end);
  return end;
}

LoopEnd PanelStage(Playback& p, Report& report) {
  FadeSeen seen;
  const LoopEnd end = StepFadeIn(p, PanelOverBeforePass, PanelFadeLevel, true, seen);
  if (end.next) TellFadeCut(report, seen, end, "the panel", kPanelEndOrder);
  return end;
}

LoopEnd TextStage(Playback& p, Report& report) {
  FadeSeen seen;
  const LoopEnd end = StepFadeIn(p, TextOverBeforePass, TextFadeLevel, false, seen);
  if (end.next) TellFadeCut(report, seen, end, "the text", kTextEndOrder);
  return end;
}

// The opening's loops in the timeline's order: what each is called, what it waits for, what the
// show does when it never comes, and what comes after it.
struct Stage {
  const char* loop;
  std::string waitsFor;
  const char* stays;
  const char* next;
  LoopEnd (*step)(Playback&, Report&);
};

Report StepTimeline(Playback& p) {
  const Stage stages[] = {
      {"the title", OrderOrRow(kTitleEndOrder, kTitleLastRow, kTitleLastOrder), "the show stays in the title",
       "the particle ring", TitleStage},
      {"the ring", OrderOrRow(kRingEndOrder, kRingLastRow, kRingLastOrder), "the show stays in the ring",
       "the browser's panel fades in", RingStage},
      {"the panel", OrderOrAnyRow(kPanelEndOrder, PanelFadeLevel), "the picture stays as it is",
       "the browser's text fades in", PanelStage},
      {"the text", OrderOrAnyRow(kTextEndOrder, TextFadeLevel), "the picture stays as it is",
       "the browser, until Escape", TextStage},
  };
  Report report;
  Line(report, p.now, "the title fades in");
  for (const Stage& stage : stages) {
    const LoopEnd end = stage.step(p, report);
    if (Stuck(report, end, stage.loop, stage.waitsFor, stage.stays)) return report;
    Line(report, *end.next, std::string(stage.next) + " (" + stage.loop + " waits for " + stage.waitsFor + ")");
  }
  TellBrowser(report, p);
  return report;
}

}  // namespace

int MusicCommand(const std::string& modulePath) {
  InitSoundSystem(0);
  ConfigureSoundAutomatically();
  SoundModule* module = LoadMusicModule(modulePath.c_str());
  if (module == nullptr) {
    // The sound system's own line, as the show prints it for its music file.
    PrintSoundError(SoundError);
    ResetSoundSystem();
    return 1;
  }
  Playback playback = StartPlayback(module);
  const Report report = StepTimeline(playback);
  RemoveTimerCallback(CountTick);
  ResetSoundSystem();
  std::printf("%s with the show's timeline, %" PRIu64 " frames a second (rows counted from 0):\n",
              modulePath.c_str(), kFramesPerSecond);
  std::printf("  frame  seconds  order  row\n");
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  for (const std::string& note : report.notes) std::printf("%s\n", note.c_str());
  for (const std::string& warning : report.warnings) std::printf("warning: %s\n", warning.c_str());
  return report.stuck ? 3 : 0;
}
