// The whole default show run in this process under the virtual host, with a hook after every
// presented frame: the pack removed, cut or replaced while the show runs takes the fatal path at
// the closing set-up (callback removed, music stopped, keyboard restored, text mode, the message,
// status 1); and every closing frame is built again from its parts (the 3D scene, the overlay's
// bands as the pack holds them) with the timeline's fades applied; and the name a pack's closing
// item gives the window is the host's from the first frame on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "musl/maths.h"

#include "capture/capture.h"
#include "driver/demo.h"
#include "host/picture.h"
#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/virtual/sound_virtual.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "support/closing_fixture.h"
#include "support/reference_compose.h"
#include "support/reset_process.h"
#include "support/show_runner.h"
#include "support/taken_down.h"
#include "video/video.h"

namespace fs = std::filesystem;
using showtest::kClosingText;
using showtest::kSoundHint;

namespace {

using Frame = std::vector<Rgb555>;

struct InProcessRun {
  int status = -1;
  std::string out;
  std::vector<showtest::TraceLine> trace;
};

// zebcapture's run, in this process: the default VESA card, the key script, a trace, and `hook`
// after every presented frame. The folder is the show's current folder while it runs.
InProcessRun RunShowHere(const fs::path& folder, const std::string& keys, void (*hook)(uint64_t)) {
  showtest::ResetProcessState();
  InProcessRun run;
  const KeyScript script = ParseKeyScript(keys);
  EXPECT_TRUE(script.Ok()) << script.error;
  EXPECT_TRUE(SelectVideoCard("vbe20"));
  VirtualHostConfig host;
  host.events = script.events;
  host.framePresented = hook;
  host.maxFrames = 20000;  // a show that should end by itself fails on its length instead of hanging
  ConfigureVirtualHost(host);
  CaptureConfig record;
  record.trace = true;
  ConfigureCapture(record);

  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  testing::internal::CaptureStdout();
  char name[] = "zebinvit";
  char* argv[] = {name, nullptr};
  try {
    ZebMain(1, argv);
  } catch (const ProcessEnd& end) {
    run.status = end.status;
  }
  run.out = testing::internal::GetCapturedStdout();
  fs::current_path(previous);

  std::istringstream trace(Capture.trace);
  showtest::TraceLine t;
  while (trace >> t.frame >> t.tick >> t.order >> t.row >> t.hash) run.trace.push_back(t);
  return run;
}

Frame ScreenPicture() {
  std::vector<uint8_t> rgb(kFramePixels * 3);
  EXPECT_TRUE(DisplayedPicture(rgb.data()));
  return showtest::Rgb555FromRgb(rgb.data(), kFramePixels);
}

class InProcessShowTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = showtest::MakeShowFolder("inprocess");
    ASSERT_TRUE(fs::exists(folder_ / "pelsark.")) << "the default pack is built with the programs";
  }
  void TearDown() override { showtest::ResetProcessState(); }
  fs::path folder_;
};

// ---- The pack changed while the show runs --------------------------------------------------

// What the hook does to the pack at frame kChangeAt (in the browser).
constexpr uint64_t kChangeAt = 100;
fs::path ChangedPack;
std::vector<uint8_t> Replacement;  // the pack's new bytes; empty: removed

void ChangePackHook(uint64_t presented) {
  if (presented != kChangeAt) return;
  if (Replacement.empty()) {
    fs::remove(ChangedPack);
  } else {
    showtest::WriteBytes(ChangedPack, Replacement);
  }
}

TEST_F(InProcessShowTest, PackChangedWhileTheShowRunsIsFatalAtTheClosingSetUp) {
  const std::vector<uint8_t> good = showtest::ReadBytes(folder_ / "pelsark.");
  std::vector<uint8_t> spoiltScene = good;
  std::memset(spoiltScene.data() + 145970, 0, 6);  // the closing scene's main chunk header
  const auto cut = [&](std::ptrdiff_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  struct Case {
    const char* name;
    std::vector<uint8_t> pack;
    std::string message;  // what follows the sound hint; empty: any one message
  };
  const std::vector<Case> cases{
      {"removed", {}, "couldn't open pelsark."},  // the scene reader reads first
      {"cut in the closing scene", cut(150000), ""},
      {"cut in the closing overlay", cut(200000),
       "pelsark.: damaged picture at offset 186522 (an item of 65078 bytes does not lie inside the 200000-byte "
       "pack)\n"},
      {"closing scene replaced", spoiltScene, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showtest::WriteBytes(folder_ / "pelsark.", good);
    ChangedPack = folder_ / "pelsark.";
    Replacement = c.pack;
    const InProcessRun run = RunShowHere(folder_, "f50 tap Escape\nf120 tap Escape\n", ChangePackHook);
    EXPECT_EQ(run.status, 1);
    ASSERT_TRUE(run.out.starts_with(kSoundHint)) << run.out;
    const std::string text = run.out.substr(kSoundHint.size());
    if (!c.message.empty()) {
      EXPECT_EQ(text, c.message);
    }
    EXPECT_NE(text, "");
    EXPECT_EQ(text.find("ZEB '98"), std::string::npos);
    // Frames up to the browser's black frame, none after it.
    EXPECT_EQ(run.trace.size(), 151u);

    // Taken down in order before the message: the keyboard is the BIOS's again, the screen in
    // text mode, and with time moving on neither the frame clock nor the music advances.
    EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
    showtest::ExpectNothingRuns();
  }
}

// The same hook with the pack put back unchanged: the show runs on to its closing text.
TEST_F(InProcessShowTest, PackRewrittenUnchangedLetsTheShowEnd) {
  ChangedPack = folder_ / "pelsark.";
  Replacement = showtest::ReadBytes(folder_ / "pelsark.");
  const InProcessRun run = RunShowHere(folder_, "f50 tap Escape\nf120 tap Escape\nf200 tap Escape\n", ChangePackHook);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSoundHint + kClosingText);
  EXPECT_EQ(run.trace.size(), 231u);
}

// ---- The closing scene's frames --------------------------------------------------------------

// Per closing frame: the picture on the screen and the 3D scene alone at the same scene time,
// drawn again by the render pipeline after the pass (the drawing depends on the scene time alone).
struct ClosingFrame {
  Frame shown, render;
  int32_t sceneTicks;
};
std::vector<ClosingFrame> ClosingFrames;
int32_t TickOfNextPass = 0, ClosingStartTick = 0;

void RecordClosingHook(uint64_t) {
  const int32_t tickShown = TickOfNextPass;
  TickOfNextPass = TickCount.load();
  if (ClosingScene == nullptr) return;
  if (ClosingFrames.empty()) ClosingStartTick = tickShown;
  ClosingFrame f{ScreenPicture(), {}, tickShown - ClosingStartTick};
  const int32_t sceneFrame = SceneFrame;
  SceneFrame = f.sceneTicks;
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  RenderScene3D();
  f.render.assign(FrameBuffer, FrameBuffer + kFramePixels);
  SceneFrame = sceneFrame;
  ClosingFrames.push_back(std::move(f));
}

// The closing frame from its parts: the 3D scene, the overlay's top band pulsing with the scene
// time and its two lower bands at full strength.
Frame ClosingFrameFromParts(const ClosingFrame& f, const Frame& overlay) {
  Frame frame = f.render;
  const double v = std::trunc(musl::cos(f.sceneTicks * static_cast<double>(0.1f)) * 16.0);
  const int32_t top = std::min(static_cast<int32_t>(std::fabs(v)) + 15, 29);
  ref::AddImage(frame.data(), overlay.data() + 30 * 320, 320, 80, 320, 0, 0, top);
  ref::AddImage(frame.data(), overlay.data() + 155 * 320, 320, 15, 320, 0, 160, 31);
  ref::AddImage(frame.data(), overlay.data() + 170 * 320, 320, 20, 320, 0, 175, 31);
  return frame;
}

// The closing scene fades in over its first 32 frames (levels 0 to 31) and, from the frame in
// which the end is asked for, out over 31 (levels 30 down to 0), both on the same frame when
// they overlap; the show ends with the fade-out's black frame.
TEST_F(InProcessShowTest, ClosingFramesFromTheirPartsWithTheTimelinesFades) {
  struct Case {
    const char* name;
    std::string keys;
    int escapeAt;  // closing frame of the Escape; -1: the scene's own end after 1200 ticks
  };
  const std::vector<Case> cases{
      {"own end", "f50 tap Escape\nf120 tap Escape\n", -1},
      {"Escape in the fade-in", "f50 tap Escape\nf120 tap Escape\nf160 tap Escape\n", 9},
      {"Escape later", "f50 tap Escape\nf120 tap Escape\nf400 tap Escape\n", 249},
  };
  ASSERT_EQ(showtest::ExtractPackItems(folder_), "");
  const Frame overlay = showtest::ReadPngFrame(folder_ / "items" / "05-ClosingOverlay.png");
  ASSERT_EQ(overlay.size(), kFramePixels);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingFrames.clear();
    TickOfNextPass = 0;
    const InProcessRun run = RunShowHere(folder_, c.keys, RecordClosingHook);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kSoundHint + kClosingText);
    ASSERT_FALSE(ClosingFrames.empty());
    int endAt = c.escapeAt;
    for (std::size_t i = 0; endAt < 0 && i < ClosingFrames.size(); ++i) {
      if (ClosingFrames[i].sceneTicks > 1200) endAt = static_cast<int>(i);
    }
    ASSERT_GE(endAt, 0);
    ASSERT_EQ(ClosingFrames.size(), static_cast<std::size_t>(endAt + 31));
    int differing = 0, lit = 0;
    for (std::size_t i = 0; i < ClosingFrames.size(); ++i) {
      Frame want = ClosingFrameFromParts(ClosingFrames[i], overlay);
      const auto n = static_cast<int32_t>(i);
      if (n < 32) ref::FadeFrame(want.data(), n);
      if (n >= endAt) ref::FadeFrame(want.data(), 30 - (n - endAt));
      if (want != ClosingFrames[i].shown && ++differing <= 5) ADD_FAILURE() << "closing frame " << i << " differs";
      for (const Rgb555 p : want) lit += p != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 0);
    EXPECT_TRUE(std::all_of(ClosingFrames.back().shown.begin(), ClosingFrames.back().shown.end(),
                            [](Rgb555 p) { return p == 0; }));
  }
}

// ---- The window's title ---------------------------------------------------------------------

// The title as the host had it at the first frame (the live window opens just before it).
std::string TitleAtFirstMode;
bool SawGraphicsMode = false;

void RecordTitleHook(uint64_t) {
  if (SawGraphicsMode) return;
  SawGraphicsMode = true;
  TitleAtFirstMode = VirtualHost.title;
}

TEST_F(InProcessShowTest, ThePacksNameIsTheHostsTitleFromTheFirstFrame) {
  const std::string keys = "f10 tap Escape\nf20 tap Escape\nf60 tap Escape\n";
  SawGraphicsMode = false;
  InProcessRun run = RunShowHere(folder_, keys, RecordTitleHook);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSoundHint + kClosingText);
  EXPECT_EQ(VirtualHost.title, "") << "the show's own pack leaves the host's own title";

  const ClosingWords words = closingtest::SampleWords();
  std::vector<uint8_t> pack = showtest::ReadBytes(folder_ / "pelsark.");
  const std::vector<uint8_t> item = EncodeClosingItem(words);
  pack.insert(pack.end(), item.begin(), item.end());
  showtest::WriteBytes(folder_ / "pelsark.", pack);
  SawGraphicsMode = false;
  run = RunShowHere(folder_, keys, RecordTitleHook);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSoundHint + closingtest::PrintedText(words));
  EXPECT_EQ(VirtualHost.title, words.name);
  EXPECT_EQ(TitleAtFirstMode, words.name);
}

}  // namespace
