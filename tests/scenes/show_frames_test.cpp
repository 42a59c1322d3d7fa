// The default show's opening as zebcapture presents it: every title, transition and first browser
// frame compared with a frame built here from the pack's own pictures (as `zebpack extract`
// decodes them), the trace's tick and music position, and the plain per-pixel primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "musl/maths.h"

#include "support/programs.h"
#include "support/reference_compose.h"
#include "support/show_runner.h"

namespace fs = std::filesystem;
using showtest::TraceLine;

namespace {

using Frame = std::vector<Rgb555>;

// Keeps the top five bits of each channel (255 becomes 31, 7 becomes 0), so extracted pictures and
// captured frames are compared at the frame buffer's own depth.
Frame PictureFromPng(const fs::path& file) {
  const std::vector<uint8_t> rgb = showtest::ReadPngRgb(file);
  Frame pixels(rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = MakeRgb555(rgb[3 * i] >> 3, rgb[3 * i + 1] >> 3, rgb[3 * i + 2] >> 3);
  return pixels;
}

// Where each presented frame belongs, walked through the timeline's own rules: a frame's position
// values are those the pass saw, and the test after a pass sees the next frame's values (show time
// moves on when a frame is presented).
enum class Loop { Title, Ring, PanelOpening, Panel, Text, Browser };
struct Placed {
  Loop loop;
  int32_t sceneStart;  // title phase 2 and browser: the scene's start tick
};

// Adds one entry per trace line, so placed[k] describes trace[k]. Inside the switch, `continue`
// means the frame is placed, while `break` passes it on to the tests below.
std::vector<Placed> PlaceFrames(const std::vector<TraceLine>& trace) {
  std::vector<Placed> placed;
  Loop loop = Loop::Title;
  int32_t titleStart = 0, browserStart = 0;
  // The last trace line is not placed, because the tests after a pass need the line that follows
  // it.
  for (std::size_t k = 0; k + 1 < trace.size(); ++k) {
    const TraceLine &now = trace[k], &next = trace[k + 1];
    switch (loop) {
      case Loop::Title:
        if (now.order >= 3) { loop = Loop::Ring; break; }
        // Set once, at the first frame with order 1 or more; 0 means not set yet, and is also what
        // the frames before it carry.
        if (now.order >= 1 && titleStart == 0) titleStart = now.tick;
        placed.push_back({Loop::Title, titleStart});
        // Reads the next line, so the frame just placed still belongs to the title even when order
        // 2, row 17 comes right after it.
        if (next.order == 2 && next.row > 16) loop = Loop::Ring;
        continue;
      case Loop::Ring:
        if (now.order >= 7) { loop = Loop::PanelOpening; break; }
        placed.push_back({Loop::Ring, 0});
        if (next.order == 6 && next.row > 30) loop = Loop::PanelOpening;
        continue;
      case Loop::PanelOpening:
      case Loop::Panel:
      case Loop::Text:
      case Loop::Browser:
        break;
    }
    // The frame is not the current loop's: place it in the next one.
    if (loop == Loop::PanelOpening) {
      placed.push_back({Loop::PanelOpening, 0});
      // The opening is a single frame, whatever the music position.
      loop = Loop::Panel;
      continue;
    }
    if (loop == Loop::Panel) {
      // Stepping back cancels the loop's increment, so the same frame is looked at again as a text
      // frame and still gets exactly one entry.
      if (now.order >= 7) { loop = Loop::Text; --k; continue; }
      placed.push_back({Loop::Panel, 0});
      // Tests the level this frame was drawn with, not the next one: row 46 gives 28 and stays,
      // row 47 gives 30 and is the last panel frame.
      if (2 * now.row - 64 >= 30) loop = Loop::Text;
      continue;
    }
    if (loop == Loop::Text) {
      if (now.order >= 8) { loop = Loop::Browser; --k; continue; }
      placed.push_back({Loop::Text, 0});
      // The same rule 16 rows later: row 63 gives 2 * 63 - 96 = 30 and ends the text loop.
      if (2 * now.row - 96 >= 30) loop = Loop::Browser;
      continue;
    }
    if (browserStart == 0) browserStart = now.tick;
    placed.push_back({Loop::Browser, browserStart});
    loop = Loop::Browser;
  }
  return placed;
}

// All but `oversampled` come straight from the extracted pack items; that one is built from
// titleSheet, 320 pixels wide and 1600 rows high.
struct Pictures {
  Frame titleBackground, titleSheet, oversampled, browserBackground, browserPanel, browserText;
};

// Rebuilds one frame from its trace values alone, layer by layer. The order of steps matters,
// since shading and fading act on what is already in the frame.
Frame ExpectedFrame(const Pictures& p, const TraceLine& t, const Placed& where) {
  Frame f(kFramePixels, 0);
  switch (where.loop) {
    case Loop::Title:
      if (t.order == 0) {
        // Integer division sets the steps: tick 100 gives 3200 / 355 = 9, and tick 355 would give
        // 32.
        ref::AddImage(f.data(), p.titleBackground.data(), 320, 200, 320, 0, 0, t.tick * 32 / 355);
        // 0x2F00 is 47 * 256, and 0x3700 below is 55 * 256: the same values the waves of the next
        // phase have at s = 0, where the sine is 0, so the two pictures carry on without a jump.
        ref::ShadeOversampled(f.data(), p.oversampled.data() + 584 * 320, 230, 90, 35, 0x2F00, 31);
        // The level rises by one every four ticks: 6 at tick 200, 31 at tick 300.
        if (t.row >= 7)
          ref::AddOversampled(f.data(), p.oversampled.data(), 210, 70, 45, 0x3700, 31 - ((300 - t.tick) / 4));
      } else {
        f = p.titleBackground;
        const int32_t s = t.tick - where.sceneStart;
        float rate;
        // The rate is given as its bit pattern and copied in, so no decimal rounding can shift the
        // wave.
        const uint32_t rateBits = 0x3C9D89D9;
        std::memcpy(&rate, &rateBits, sizeof rate);
        // The product is taken in double precision and the sine comes from the musl routine, so
        // the result does not hang on the host's maths library. A tiny difference could change the
        // truncated values below.
        const double wave = musl::sin(static_cast<double>(s) * static_cast<double>(rate));
        // The wave swings this value between 42 * 256 and 52 * 256, and the one below between 47 *
        // 256 and 63 * 256.
        ref::ShadeOversampled(f.data(), p.oversampled.data() + 584 * 320, 230, 90, 35,
                              static_cast<int32_t>((wave * 5 + 47) * 256), 31);
        ref::AddOversampled(f.data(), p.oversampled.data(), 210, 70, 45, static_cast<int32_t>((wave * 8 + 55) * 256),
                            31);
        // Adds the background a second time as a flash: level 31 at the phase's first frame, 0 at
        // s = 31, negative after that.
        ref::AddImage(f.data(), p.titleBackground.data(), 320, 200, 320, 0, 0, 31 - s);
        // Done last so that it dims every layer. The level drops to 31 at tick 814, to 25 at tick
        // 850, and is 0, black, from tick 995 on because of the integer division.
        ref::FadeFrame(f.data(), t.tick < 1000 ? (1000 - t.tick) / 6 : 0);
      }
      break;
    case Loop::Ring:
      break;  // the 3D scene is not drawn yet
    case Loop::PanelOpening:
      f = p.browserBackground;
      break;
    case Loop::Panel:
      f = p.browserBackground;
      // Starts from level 0 at row 32 and gains two per row.
      ref::AddImage(f.data(), p.browserPanel.data(), 180, 200, 180, 0, 0, 2 * t.row - 64);
      break;
    case Loop::Text:
      f = p.browserBackground;
      ref::AddImage(f.data(), p.browserPanel.data(), 180, 200, 180, 0, 0, 31);
      // Skips 1000 pixels, which is five rows of 200, the same scroll position the first browser
      // frame starts from.
      ref::AddImage(f.data(), p.browserText.data() + 1000, 200, 200, 200, 110, 0, 2 * t.row - 96);
      break;
    case Loop::Browser: {
      // The first browser frame: scroll position 5, no dots yet.
      f = p.browserBackground;
      ref::AddImage(f.data(), p.browserText.data() + 5 * 200, 200, 200, 200, 110, 0, 31);
      // cos(0.1) * 24 is about 23.88, truncated to 23, so the panel is added at level 30.
      const double v = std::trunc(musl::cos(5.0 * static_cast<double>(0.02f)) * 24.0);
      ref::AddImage(f.data(), p.browserPanel.data(), 180, 200, 180, 0, 0, static_cast<int32_t>(std::fabs(v)) + 7);
      break;
    }
  }
  return f;
}

// Runs the show twice: once for the trace, which tells what each frame should hold, and once to
// save the chosen frames. The comparison rests on both runs giving a frame number the same tick
// and music position.
TEST(DefaultShowFrames, OpeningMatchesItsDefinitionFrameForFrame) {
  const fs::path folder = showtest::MakeShowFolder("opening");
  ASSERT_TRUE(fs::exists(folder / "pelsark.")) << "the default pack is built with the programs";
  const testsupport::ProgramRun extract = testsupport::RunProgram(
      {std::string(ZEB_BINARY_DIR) + "/zebpack", "extract", (folder / "pelsark.").string(), (folder / "items").string()});
  ASSERT_EQ(extract.status, 0) << extract.err;
  Pictures p;
  p.browserBackground = PictureFromPng(folder / "items" / "02-BrowserBackground.png");
  p.browserPanel = PictureFromPng(folder / "items" / "08-BrowserPanel.png");
  p.browserText = PictureFromPng(folder / "items" / "09-BrowserText.png");
  p.titleBackground = PictureFromPng(folder / "items" / "10-TitleBackground.png");
  p.titleSheet = PictureFromPng(folder / "items" / "11-TitleSheet.png");
  p.oversampled.resize(320 * 1600);
  ref::BuildOversampledImage(p.titleSheet.data(), p.oversampled.data());

  // First the whole opening's trace, to know where each loop's frames fall...
  const showtest::ShowRun traced = showtest::RunCapture(folder, {"--max-frames", "4000"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  const std::vector<Placed> placed = PlaceFrames(traced.trace);
  ASSERT_GT(placed.size(), 3000u);
  ASSERT_EQ(placed.back().loop, Loop::Browser) << "the opening reaches the browser within 4000 frames";

  // ...then the frames themselves: the title's landmarks and every transition frame.
  std::vector<std::size_t> chosen;
  bool inBrowser = false;
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const Loop loop = placed[k].loop;
    // Takes every 37th title frame, frame 0 included, and each title frame where the music order
    // has just changed.
    const bool landmark = loop == Loop::Title && (k % 37 == 0 || (k > 0 && placed[k - 1].loop == Loop::Title &&
                                                                   traced.trace[k - 1].order != traced.trace[k].order));
    const bool transition = loop == Loop::PanelOpening || loop == Loop::Panel || loop == Loop::Text;
    const bool firstBrowser = loop == Loop::Browser && !inBrowser;
    inBrowser = inBrowser || loop == Loop::Browser;
    // Ring frames are never chosen, so the black frame ExpectedFrame returns for them is not
    // compared with anything.
    if (landmark || transition || firstBrowser) chosen.push_back(k);
  }
  std::string list;
  for (std::size_t k : chosen) list += (list.empty() ? "" : ",") + std::to_string(k);
  // Frames count from 0, so the limit is the last chosen index plus one.
  const showtest::ShowRun framed = showtest::RunCapture(
      folder, {"--max-frames", std::to_string(chosen.back() + 1), "--frames", (folder / "frames").string(),
               "--frame-list", list});
  ASSERT_EQ(framed.status, 0) << framed.err;

  int panelFrames = 0, textFrames = 0, visibleLogo = 0;
  for (std::size_t k : chosen) {
    SCOPED_TRACE("frame " + std::to_string(k));
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", k);
    const Frame got = PictureFromPng(folder / "frames" / name);
    const Frame want = ExpectedFrame(p, traced.trace[k], placed[k]);
    // Stops here on a size mismatch, since the loop below indexes both frames by the size of one.
    ASSERT_EQ(got.size(), want.size());
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0);
    panelFrames += placed[k].loop == Loop::Panel;
    textFrames += placed[k].loop == Loop::Text;
    // Counts chosen frames in which the second title picture is drawn. Without these counts the
    // test could pass on a timeline that skips the logo or a transition.
    visibleLogo += placed[k].loop == Loop::Title && traced.trace[k].row >= 7 && traced.trace[k].order == 0;
  }
  // The music's order list fits the timeline: both transitions and the logo were seen.
  EXPECT_GT(panelFrames, 10);
  EXPECT_GT(textFrames, 10);
  EXPECT_GT(visibleLogo, 5);
}

}  // namespace
