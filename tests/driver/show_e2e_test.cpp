// The whole default show end to end, through zebcapture as a program: the opening watched to its
// end, Escape from every loop, the browser's keys and mouse frame by frame, the fallback card's
// timeline, the fatal paths of a damaged pack at start-up and at the closing set-up, and a pack's
// own closing text in place of the show's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "musl/maths.h"

#include "support/closing_fixture.h"
#include "support/reference_compose.h"
#include "support/show_runner.h"

namespace fs = std::filesystem;
using showtest::kClosingText;
using showtest::kSoundHint;
using showtest::RunCapture;
using showtest::ShowRun;
using showtest::TraceLine;

namespace {

using Frame = std::vector<Rgb555>;

// Pack items the tests damage: (offset, size) as the show addresses them.
constexpr int32_t kClosingTextureOffset = 79356;
constexpr int32_t kClosingSceneOffset = 145970;
constexpr int32_t kClosingOverlayOffset = 186522;
constexpr int32_t kRingSceneOffset = 318214;
constexpr int32_t kTitleSheetOffset = 978449;
// A show that should end by itself is stopped here at the latest, failing on its length.
constexpr const char* kNoEnd = "20000";

std::vector<uint8_t> RgbOf(const Frame& frame) {
  std::vector<uint8_t> rgb(frame.size() * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const int c[3] = {(frame[i] >> 10) & 31, (frame[i] >> 5) & 31, frame[i] & 31};
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<uint8_t>((c[k] << 3) | (c[k] >> 2));
  }
  return rgb;
}

std::string HashOf(const Frame& frame) {
  const std::vector<uint8_t> rgb = RgbOf(frame);
  return showtest::Fnv1aHex(rgb.data(), rgb.size());
}

const std::string& BlackHash() {
  static const std::string hash = HashOf(Frame(kFramePixels, 0));
  return hash;
}

// A scene loses its main chunk's header (bytes 0-5), a picture its width (bytes 18-21, the only
// header field besides the height that the loaders take).
void SpoilItem(const fs::path& pack, int32_t offset) {
  std::vector<uint8_t> bytes = showtest::ReadBytes(pack);
  ASSERT_GT(bytes.size(), static_cast<std::size_t>(offset) + 22);
  std::memset(bytes.data() + offset, 0, 6);
  std::memset(bytes.data() + offset + 18, 0xFF, 4);
  showtest::WriteBytes(pack, bytes);
}

// The browser's three pictures as the show decodes them (zebpack extract).
struct BrowserPictures {
  Frame background, panel, text;
};

BrowserPictures ExtractBrowserPictures(const fs::path& folder) {
  EXPECT_EQ(showtest::ExtractPackItems(folder), "");
  return {showtest::ReadPngFrame(folder / "items" / "02-BrowserBackground.png"),
          showtest::ReadPngFrame(folder / "items" / "08-BrowserPanel.png"),
          showtest::ReadPngFrame(folder / "items" / "09-BrowserText.png")};
}

// The orbit trail of a browser frame: `dots` steps from (1, 1, 1), each value rounded to a float,
// the arithmetic in between in double precision.
void AddOrbitDots(Frame& f, int32_t dots, int32_t sceneTicks) {
  const float dt = 0.004f, p = 0.2f, q = 0.2f, six = 6.0f, three = 3.0f;
  const auto c = static_cast<float>(2.5 * musl::sin(0.0005 * sceneTicks - 1.57) + 2.31);
  float x = 1.0f, y = 1.0f, z = 1.0f;
  for (int32_t i = 0; i < dots; ++i) {
    const double X = x, Y = y, Z = z;
    x = static_cast<float>((X + Y * dt) - Z * dt);
    y = static_cast<float>((Y + X * dt) + (q * Y) * dt);
    z = static_cast<float>(((Z + p * dt) + (X * Z) * dt) - (c * Z) * dt);
    const auto sx = static_cast<float>(x * static_cast<double>(six) * 1.09);
    const auto sy = static_cast<float>(z * static_cast<double>(three) * 1.09 * 0.83);
    const double column = std::nearbyint(static_cast<double>(sx)) + 140;
    const double row = std::nearbyint(-static_cast<double>(sy)) + 198;
    if (!(column >= 0 && column < 320 && row >= 0 && row < 200)) continue;
    Rgb555& pixel = f[static_cast<std::size_t>(row) * 320 + static_cast<std::size_t>(column)];
    pixel = ref::SatAdd(pixel, 0x1441);
  }
}

// Browser frame n (0 = its first) at `sceneTicks` with the text window at `scroll`.
Frame BrowserFrame(const BrowserPictures& p, int32_t n, int32_t sceneTicks, int32_t scroll) {
  Frame f = p.background;
  AddOrbitDots(f, std::min(10 * n, 5000), sceneTicks);
  ref::AddImage(f.data(), p.text.data() + static_cast<std::size_t>(scroll) * 200, 200, 200, 200, 110, 0, 31);
  const double v = std::trunc(musl::cos(scroll * static_cast<double>(0.02f)) * 24.0);
  ref::AddImage(f.data(), p.panel.data(), 180, 200, 180, 0, 0, static_cast<int32_t>(std::fabs(v)) + 7);
  return f;
}

// The browser's first frame (scroll 5, no dots yet), or -1: the last of the first run of frames
// with its picture, since the text fade-in's last frame (text at level 30, the identity) can show
// the same picture, and the browser's second frame has its first dots.
int64_t FindBrowserStart(const std::vector<TraceLine>& trace, const BrowserPictures& p) {
  const std::string first = HashOf(BrowserFrame(p, 0, 0, 5));
  int64_t found = -1;
  for (const TraceLine& t : trace) {
    if (t.hash == first) {
      found = t.frame;
    } else if (found >= 0) {
      break;
    }
  }
  return found;
}

// The browser's keys in the order it tests them, each acting while down; a later one wins.
template <typename IsDown>
int32_t ScrollAfterKeys(int32_t scroll, const IsDown& isDown) {
  constexpr int32_t kJumps[8] = {5, 218, 738, 1170, 1362, 1582, 1888, 2517};  // F1 to F8
  for (int f = 0; f < 8; ++f) {
    if (isDown(static_cast<uint8_t>(0x3B + f))) scroll = kJumps[f];
  }
  if (isDown(0x48)) scroll -= 4;  // up
  if (isDown(0x50)) scroll += 4;  // down
  if (isDown(0x47)) scroll = 0;  // Home
  if (isDown(0x4F)) scroll = 2700;  // End
  if (isDown(0x49)) scroll -= 150;  // Page Up
  if (isDown(0x51)) scroll += 150;  // Page Down
  return scroll;
}

std::string Keys(const std::vector<std::pair<int64_t, std::string>>& events) {
  std::string text;
  for (const auto& [frame, what] : events) text += "f" + std::to_string(frame) + " " + what + "\n";
  return text;
}

// One natural run of the opening, shared by the tests that compare against it.
class DefaultShowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = showtest::MakeShowFolder("e2e");
    ASSERT_TRUE(fs::exists(folder_ / "pelsark.")) << "the default pack is built with the programs";
    pictures_ = ExtractBrowserPictures(folder_);
    natural_ = RunCapture(folder_, {"--max-frames", "3400"});
    ASSERT_EQ(natural_.status, 0) << natural_.err;
    browserStart_ = FindBrowserStart(natural_.trace, pictures_);
  }

  static fs::path folder_;
  static BrowserPictures pictures_;
  static ShowRun natural_;
  static int64_t browserStart_;
};

fs::path DefaultShowTest::folder_;
BrowserPictures DefaultShowTest::pictures_;
ShowRun DefaultShowTest::natural_;
int64_t DefaultShowTest::browserStart_ = -1;

// Left alone, the opening runs through the title, the ring and both transitions into the
// browser, which waits for Escape; the closing scene then ends by itself 1200 ticks after its
// first frame, and picture and music fade out over 31 frames before the closing text.
TEST_F(DefaultShowTest, WatchedToTheEndWithOneEscape) {
  ASSERT_GT(browserStart_, 2000) << "the browser comes after the title and the ring";
  const int64_t escape = browserStart_ + 150;
  const ShowRun run = RunCapture(folder_, {"--max-frames", kNoEnd}, Keys({{escape, "tap Escape"}}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kSoundHint + kClosingText);
  EXPECT_EQ(run.err, "");

  // The opening is the same frame for frame as without any key.
  ASSERT_GT(run.trace.size(), static_cast<std::size_t>(escape));
  for (int64_t k = 0; k < escape; ++k) {
    const TraceLine &a = run.trace[static_cast<std::size_t>(k)], &b = natural_.trace[static_cast<std::size_t>(k)];
    ASSERT_EQ(a.hash, b.hash) << "frame " << k;
  }
  // The browser's fade: 31 frames, the last one black; then the closing scene, black at first.
  const auto closing = static_cast<std::size_t>(escape + 31);
  EXPECT_NE(run.trace[closing - 2].hash, BlackHash());
  EXPECT_EQ(run.trace[closing - 1].hash, BlackHash());
  EXPECT_EQ(run.trace[closing].hash, BlackHash());
  // The end is asked for on the first frame more than 1200 ticks into the scene.
  const int32_t start = run.trace[closing].tick;
  std::size_t request = closing;
  while (request < run.trace.size() && run.trace[request].tick - start <= 1200) ++request;
  ASSERT_EQ(run.trace.size(), request + 31);
  EXPECT_GT(request - closing, 1100u);
  for (std::size_t k = closing + 32; k < request + 30; ++k) EXPECT_NE(run.trace[k].hash, BlackHash()) << k;
  EXPECT_EQ(run.trace.back().hash, BlackHash());
  // The music played on through the pause at the closing set-up: no tick was lost.
  for (std::size_t k = 1; k < run.trace.size(); ++k) {
    EXPECT_GE(run.trace[k].tick - run.trace[k - 1].tick, 0) << k;
    EXPECT_LE(run.trace[k].tick - run.trace[k - 1].tick, 2) << k;
  }
}

// The closing scene's own end fades picture and music exactly as an Escape pressed in the frame
// that asks for it: the same frames and the same sound, byte for byte.
TEST(ShowEndTest, ClosingSceneOwnEndFadesAsEscapeDoes) {
  const fs::path folder = showtest::MakeShowFolder("own-end");
  const std::string keys = "f50 tap Escape\nf120 tap Escape\n";
  const ShowRun own = RunCapture(folder, {"--wav", (folder / "own.wav").string(), "--max-frames", kNoEnd}, keys);
  ASSERT_EQ(own.status, 0) << own.err;
  ASSERT_GT(own.trace.size(), 151u + 31u);
  const int64_t request = static_cast<int64_t>(own.trace.size()) - 31;
  ASSERT_GT(own.trace[static_cast<std::size_t>(request)].tick - own.trace[151].tick, 1200);
  ASSERT_LE(own.trace[static_cast<std::size_t>(request) - 1].tick - own.trace[151].tick, 1200);
  const ShowRun escaped = RunCapture(folder, {"--wav", (folder / "escaped.wav").string()},
                                     keys + Keys({{request, "tap Escape"}}));
  ASSERT_EQ(escaped.status, 0) << escaped.err;
  EXPECT_EQ(escaped.out, own.out);
  ASSERT_EQ(escaped.trace.size(), own.trace.size());
  for (std::size_t k = 0; k < own.trace.size(); ++k) ASSERT_EQ(escaped.trace[k].hash, own.trace[k].hash) << k;
  const std::vector<int16_t> a = showtest::ReadWavSamples(folder / "own.wav");
  const std::vector<int16_t> b = showtest::ReadWavSamples(folder / "escaped.wav");
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "the sound of the two fades differs";
}

// Escape pressed three times ends the show from any loop: the first press skips to the browser
// (which starts on the same picture whatever was skipped), the second fades it out, the third
// ends the closing scene. The music goes on undisturbed, frame for frame.
TEST_F(DefaultShowTest, ThreeEscapesEndTheShowFromEveryLoop) {
  ASSERT_GT(browserStart_, 0);
  const std::string firstBrowserFrame = natural_.trace[static_cast<std::size_t>(browserStart_)].hash;
  struct Case {
    const char* loop;
    int64_t escape;
    int presses;
  };
  const int64_t b = browserStart_;
  // Frames of the natural run: the title's both phases, the ring, the panel and text fade-ins.
  const std::vector<Case> cases{
      {"title, order 0", 200, 3}, {"title, order 1", 600, 3}, {"ring", 1800, 3},
      {"panel fade-in", b - 160, 3}, {"text fade-in", b - 50, 3}, {"browser", b + 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    std::vector<std::pair<int64_t, std::string>> presses;
    for (int i = 0; i < c.presses; ++i) presses.push_back({c.escape + 100 * i, "tap Escape"});
    const ShowRun run = RunCapture(folder_, {"--max-frames", kNoEnd}, Keys(presses));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kSoundHint + kClosingText);
    const int64_t lastPress = c.escape + 100 * (c.presses - 1);
    ASSERT_EQ(run.trace.size(), static_cast<std::size_t>(lastPress + 31));
    const auto e = static_cast<std::size_t>(c.escape);
    // Up to the press, the frames of the natural run; the browser's first frame right after.
    EXPECT_EQ(run.trace[e].hash, natural_.trace[e].hash);
    if (c.presses == 3) {
      EXPECT_EQ(run.trace[e + 1].hash, firstBrowserFrame);
    }
    for (std::size_t k = 0; k < run.trace.size() && k < natural_.trace.size(); ++k) {
      ASSERT_EQ(run.trace[k].tick, natural_.trace[k].tick) << k;
      ASSERT_EQ(run.trace[k].order, natural_.trace[k].order) << k;
      ASSERT_EQ(run.trace[k].row, natural_.trace[k].row) << k;
    }
    EXPECT_EQ(run.trace.back().hash, BlackHash());
  }
}

// The browser's keys and mouse, frame by frame: every frame from the first key to the fade equals
// a frame built here from the pack's pictures, with the scroll position worked out from the
// script by the browser's own rules (input read in a frame shows in the next).
TEST_F(DefaultShowTest, BrowserKeysAndMouseFrameByFrame) {
  ASSERT_GT(browserStart_, 0);
  const int64_t b = browserStart_;
  struct Event {
    int64_t frame;
    const char* action;
    uint8_t scan;  // the KeyState entry the key sets; 0 for the mouse
    int mouse;
  };
  // Held keys go down at one event and up at a later one; taps are down for their frame only.
  const std::vector<Event> events{
      {b + 10, "down Down", 0x50, 0},  {b + 40, "up Down", 0x50, 0},      {b + 45, "tap PageDown", 0x51, 0},
      {b + 50, "tap F3", 0x3D, 0},     {b + 55, "mouse 81", 0, 81},      {b + 60, "tap End", 0x4F, 0},
      {b + 65, "tap PageUp", 0x49, 0}, {b + 70, "down KP8", 0x48, 0},    {b + 80, "up KP8", 0x48, 0},
      {b + 85, "down Up", 0x48, 0},    {b + 90, "up Up", 0x48, 0},       {b + 95, "tap Home", 0x47, 0},
      {b + 100, "tap F8", 0x42, 0},    {b + 100, "tap PageDown", 0x51, 0}, {b + 105, "mouse -7", 0, -7},
      {b + 110, "tap F3", 0x3D, 0},    {b + 110, "tap F1", 0x3B, 0},     {b + 115, "tap F2", 0x3C, 0},
      {b + 120, "tap F4", 0x3E, 0},    {b + 125, "tap F5", 0x3F, 0},     {b + 130, "tap F6", 0x40, 0},
      {b + 135, "tap F7", 0x41, 0},    {b + 140, "tap Escape", 0x01, 0},
  };
  std::vector<std::pair<int64_t, std::string>> script;
  for (const Event& e : events) script.push_back({e.frame, e.action});
  const int64_t first = b, last = b + 140;
  // Without a mouse driver the motion is ignored and the keys still work.
  for (const bool withMouse : {true, false}) {
    SCOPED_TRACE(withMouse ? "mouse" : "no mouse");
    const fs::path frames = folder_ / (withMouse ? "browser-frames" : "browser-frames-no-mouse");
    std::vector<std::string> args{"--max-frames", std::to_string(last + 1), "--frames", frames.string(), "--frame-list",
                                  std::to_string(first) + "-" + std::to_string(last)};
    if (!withMouse) args.push_back("--no-mouse");
    const ShowRun run = RunCapture(folder_, args, Keys(script));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.trace.size(), static_cast<std::size_t>(last + 1));

    // The keyboard as the browser sees it in each frame, then its scroll rules.
    uint8_t down[128] = {};
    int32_t scroll = 0;
    const int32_t browserTick = run.trace[static_cast<std::size_t>(b)].tick;
    int checked = 0;
    for (int64_t k = first; k <= last; ++k) {
      uint8_t tapped[128] = {};
      int mouse = 0;
      for (const Event& e : events) {
        if (e.frame != k) continue;
        mouse += withMouse ? e.mouse : 0;
        if (e.scan == 0) continue;
        const std::string action = e.action;
        if (action.rfind("down", 0) == 0) down[e.scan] = 1;
        if (action.rfind("up", 0) == 0) down[e.scan] = 0;
        if (action.rfind("tap", 0) == 0) tapped[e.scan] = 1;
      }
      const auto isDown = [&](uint8_t scan) { return down[scan] != 0 || tapped[scan] != 0; };
      scroll = std::clamp(scroll, 5, 2520);
      const TraceLine& t = run.trace[static_cast<std::size_t>(k)];
      if (k < last) {  // the Escape frame is faded
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(k));
        const Frame want = BrowserFrame(pictures_, static_cast<int32_t>(k - b), t.tick - browserTick, scroll);
        const Frame got = showtest::ReadPngFrame(frames / name);
        int differ = 0;
        std::size_t firstAt = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
          if (got[i] != want[i] && differ++ == 0) firstAt = i;
        }
        EXPECT_EQ(differ, 0) << "frame " << k << " at scroll " << scroll << ": first at x " << firstAt % 320 << " y "
                             << firstAt / 320 << ", " << std::hex << got[firstAt] << " for " << want[firstAt];
        ++checked;
      }
      scroll = ScrollAfterKeys(scroll + (mouse >> 1), isDown);
    }
    EXPECT_EQ(checked, 140);
  }
}

// Under the VGA card the timeline is the same frame for frame (ticks, orders and rows, the same
// end); only the pictures differ, each shown through the 3:3:2 palette.
TEST_F(DefaultShowTest, FallbackCardKeepsTheTimeline) {
  ASSERT_GT(browserStart_, 0);
  const std::string keys = Keys({{browserStart_ + 30, "tap Escape"}, {browserStart_ + 300, "tap Escape"}});
  const ShowRun direct = RunCapture(folder_, {"--max-frames", kNoEnd}, keys);
  const ShowRun fallback = RunCapture(folder_, {"--card", "vga", "--max-frames", kNoEnd}, "f0 console Enter\n" + keys);
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_EQ(fallback.status, 0) << fallback.err;
  EXPECT_NE(fallback.out.find("running trough _ugly_ 3:3:2 emulation."), std::string::npos);
  EXPECT_TRUE(fallback.out.ends_with(kClosingText));
  ASSERT_EQ(fallback.trace.size(), direct.trace.size());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < direct.trace.size(); ++k) {
    const TraceLine &a = direct.trace[k], &b = fallback.trace[k];
    ASSERT_EQ(b.tick, a.tick) << k;
    ASSERT_EQ(b.order, a.order) << k;
    ASSERT_EQ(b.row, a.row) << k;
    if (a.hash == BlackHash()) {
      EXPECT_EQ(b.hash, BlackHash()) << k;
    }
    differ += a.hash != b.hash;
  }
  EXPECT_GT(differ, direct.trace.size() * 9 / 10);
}

struct DamageCase {
  const char* name;
  void (*damage)(const fs::path& pack);
  std::string message;  // what the show prints after the hint
};

// The fatal path's output: status 1, the sound hint, then one message (starting with `message`)
// and no closing text.
void ExpectFatal(const ShowRun& run, const std::string& message) {
  EXPECT_EQ(run.status, 1);
  ASSERT_TRUE(run.out.starts_with(kSoundHint)) << run.out;
  const std::string text = run.out.substr(kSoundHint.size());
  EXPECT_TRUE(text.starts_with(message)) << text;
  EXPECT_NE(text, "");
  EXPECT_EQ(text.find("ZEB '98"), std::string::npos);
}

// A pack that cannot serve the start-up's set-ups ends the show before the video mode is set:
// one message after the sound hint, exit status 1, no frame.
TEST(ShowFatalPaths, DamagedPackAtStartUp) {
  const fs::path folder = showtest::MakeShowFolder("fatal-startup");
  const std::vector<uint8_t> good = showtest::ReadBytes(folder / "pelsark.");
  const std::vector<DamageCase> cases{
      {"missing", [](const fs::path& pack) { fs::remove(pack); }, "fichier pelsark. non trouve"},
      {"cut", [](const fs::path& pack) { fs::resize_file(pack, 500000); },
       "pelsark.: damaged picture at offset " + std::to_string(kTitleSheetOffset) + " (an item of 65078 bytes does not "
       "lie inside the 500000-byte pack)\n"},
      {"title sheet", [](const fs::path& pack) { SpoilItem(pack, kTitleSheetOffset); },
       "pelsark.: damaged picture at offset " + std::to_string(kTitleSheetOffset)},
      {"ring scene", [](const fs::path& pack) { SpoilItem(pack, kRingSceneOffset); }, ""},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    showtest::WriteBytes(folder / "pelsark.", good);
    c.damage(folder / "pelsark.");
    const ShowRun run = RunCapture(folder, {"--max-frames", "400"});
    ExpectFatal(run, c.message);
    EXPECT_TRUE(run.trace.empty());
  }
}

// The closing scene's items are read only at the closing set-up: a pack damaged there lets the
// show run up to the browser's black frame, then takes the fatal path with its message.
TEST(ShowFatalPaths, DamagedClosingItemsAtTheClosingSetUp) {
  const fs::path folder = showtest::MakeShowFolder("fatal-closing");
  const std::vector<uint8_t> good = showtest::ReadBytes(folder / "pelsark.");
  const std::vector<DamageCase> cases{
      {"closing scene", [](const fs::path& pack) { SpoilItem(pack, kClosingSceneOffset); }, ""},
      {"closing overlay", [](const fs::path& pack) { SpoilItem(pack, kClosingOverlayOffset); },
       "pelsark.: damaged picture at offset " + std::to_string(kClosingOverlayOffset)},
      {"closing texture", [](const fs::path& pack) { SpoilItem(pack, kClosingTextureOffset); },
       "pelsark.: damaged picture at offset " + std::to_string(kClosingTextureOffset)},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    showtest::WriteBytes(folder / "pelsark.", good);
    c.damage(folder / "pelsark.");
    const ShowRun run = RunCapture(folder, {"--max-frames", "400"}, "f50 tap Escape\nf120 tap Escape\n");
    ExpectFatal(run, c.message);
    // The browser's fade ran to its black frame (120..150); no closing frame was shown.
    ASSERT_EQ(run.trace.size(), 151u);
    EXPECT_EQ(run.trace.back().hash, BlackHash());
  }
}

// A pack's closing item is read at start-up, with the pictures: a damaged one ends the show
// before the video mode is set, with the pack's message naming what is wrong.
TEST(ShowFatalPaths, DamagedClosingItemAtStartUp) {
  const fs::path folder = showtest::MakeShowFolder("fatal-closing-item");
  const std::vector<uint8_t> good = showtest::ReadBytes(folder / "pelsark.");
  for (const closingtest::Damage& damage : closingtest::Damages()) {
    SCOPED_TRACE(damage.label);
    std::vector<uint8_t> pack = good;
    pack.insert(pack.end(), damage.item.begin(), damage.item.end());
    showtest::WriteBytes(folder / "pelsark.", pack);
    const ShowRun run = RunCapture(folder, {"--max-frames", "400"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kSoundHint + "pelsark.: damaged closing item at offset 1043527 (" + damage.reason + ")\n");
    EXPECT_TRUE(run.trace.empty());
  }
}

// The same show with and without the pack's closing item: every frame the same, and the end the
// pack's text in the show's form instead of the show's own.
TEST(ClosingItemShow, ThePacksTextEndsTheShowAndNoFrameChanges) {
  const fs::path folder = showtest::MakeShowFolder("closing-item");
  const std::string keys = "f10 tap Escape\nf20 tap Escape\nf60 tap Escape\n";
  const ShowRun own = RunCapture(folder, {"--max-frames", kNoEnd}, keys);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out, kSoundHint + kClosingText);

  std::vector<uint8_t> pack = showtest::ReadBytes(folder / "pelsark.");
  const ClosingWords words = closingtest::SampleWords();
  const std::vector<uint8_t> item = EncodeClosingItem(words);
  pack.insert(pack.end(), item.begin(), item.end());
  showtest::WriteBytes(folder / "pelsark.", pack);
  const ShowRun theirs = RunCapture(folder, {"--max-frames", kNoEnd}, keys);
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(theirs.out, kSoundHint + closingtest::PrintedText(words));
  ASSERT_EQ(theirs.trace.size(), own.trace.size());
  for (std::size_t i = 0; i < own.trace.size(); ++i) EXPECT_EQ(theirs.trace[i].hash, own.trace[i].hash) << i;
}

}  // namespace
