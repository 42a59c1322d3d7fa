// The whole show in virtual time, through zebcapture: the frame clock, the music position, the
// Escape paths of every loop, the final fades, the fallback cards and the fatal paths.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/programs.h"
#include "support/show_runner.h"
#include "xm/xmwriter.h"

namespace fs = std::filesystem;
using showtest::RunCapture;
using showtest::ShowRun;

namespace {

const std::string& kHint = showtest::kSoundHint;
using showtest::kClosingText;

std::string BlackHash() {
  const std::vector<uint8_t> black(320 * 200 * 3, 0);
  return showtest::Fnv1aHex(black.data(), black.size());
}

// Ticks of the 1193182 / 17045 Hz clock when frame k is presented: show time is counted in audio
// frames at 48000 Hz (k frames of 1/fps s, rounded down), and a callback runs once a full period
// has passed.
int64_t ExpectedTicks(int64_t k, int64_t fps) {
  const int64_t audioFrames = k * 48000 / fps;
  return audioFrames * 1193182 / (48000 * 17045);
}

TEST(ShowTest, FrameClockAndMusicPositionFollowVirtualTime) {
  const fs::path folder = showtest::MakeShowFolder("clock");
  const ShowRun run = RunCapture(folder, {"--max-frames", "1200"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kHint + kClosingText);
  ASSERT_EQ(run.trace.size(), 1200u);

  // An independent libopenmpt player of the same file, read frame for frame.
  std::ifstream in(folder / "tovranic.xm", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const testsupport::OpenMptModule player = testsupport::LoadOpenMpt(bytes.data(), bytes.size());
  ASSERT_NE(player, nullptr);
  openmpt_module* mod = player.get();
  openmpt_module_set_repeat_count(mod, -1);
  std::vector<float> scratch(2 * 1024);
  int64_t rendered = 0;
  for (const showtest::TraceLine& t : run.trace) {
    SCOPED_TRACE(t.frame);
    EXPECT_EQ(t.tick, ExpectedTicks(t.frame, 70));
    const int64_t due = t.frame * 48000 / 70;
    while (rendered < due) {
      const auto n = static_cast<std::size_t>(std::min<int64_t>(128, due - rendered));
      openmpt_module_read_interleaved_float_stereo(mod, 48000, n, scratch.data());
      rendered += static_cast<int64_t>(n);
    }
    if (t.frame == 0) {
      EXPECT_EQ(t.order, 0);
      EXPECT_EQ(t.row, 0);
    } else {
      EXPECT_EQ(t.order, openmpt_module_get_current_order(mod));
      EXPECT_EQ(t.row, openmpt_module_get_current_row(mod) + 1);
    }
  }
  // 70.0019 ticks a second.
  EXPECT_EQ(run.trace.back().tick, ExpectedTicks(1199, 70));
}

TEST(ShowTest, FrameClockAtAnotherFrameRate) {
  const fs::path folder = showtest::MakeShowFolder("fps60");
  const ShowRun run = RunCapture(folder, {"--fps", "60", "--max-frames", "300"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.trace.size(), 300u);
  for (const showtest::TraceLine& t : run.trace) EXPECT_EQ(t.tick, ExpectedTicks(t.frame, 60)) << t.frame;
}

// Escape in the title skips to the browser; Escape in the browser fades it out over 31 frames;
// Escape in the closing scene fades picture and music out over 31 frames and ends the show.
TEST(ShowTest, EscapeInEachLoop) {
  const fs::path folder = showtest::MakeShowFolder("escape");
  const ShowRun run = RunCapture(folder, {}, "f50 tap Escape\nf120 tap Escape\nf200 tap Escape\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kHint + kClosingText);
  // Browser from frame 51, its fade 120..150 (the last one black), the closing scene from 151,
  // its end requested at 200 and reached 30 frames later.
  ASSERT_EQ(run.trace.size(), 231u);
  EXPECT_EQ(run.trace[150].hash, BlackHash());
  EXPECT_NE(run.trace[149].hash, BlackHash());
  EXPECT_EQ(run.trace[151].hash, BlackHash());  // the closing fade-in starts at level 0
  EXPECT_EQ(run.trace[230].hash, BlackHash());
  // The music was still in its opening order when the title was skipped.
  EXPECT_EQ(run.trace[51].order, 0);
}

TEST(ShowTest, EscapeHeldThroughTheSkipDoesNotEndTheBrowser) {
  const fs::path folder = showtest::MakeShowFolder("held");
  const ShowRun run = RunCapture(folder, {"--max-frames", "120"}, "f50 down Escape\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.trace.size(), 120u);
  for (std::size_t k = 51; k < 120; ++k) EXPECT_NE(run.trace[k].hash, BlackHash()) << k;
}

TEST(ShowTest, ClosingSceneEndsByItselfAfter1200Ticks) {
  const fs::path folder = showtest::MakeShowFolder("closing");
  const ShowRun run = RunCapture(folder, {}, "f50 tap Escape\nf120 tap Escape\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kHint + kClosingText);
  const std::size_t first = 151;
  ASSERT_GT(run.trace.size(), first);
  const int32_t start = run.trace[first].tick;
  std::size_t request = first;
  while (request < run.trace.size() && run.trace[request].tick - start <= 1200) ++request;
  EXPECT_EQ(run.trace.size(), request + 31);
}

TEST(ShowTest, EscapeDuringTheClosingFadeInEndsThirtyFramesLater) {
  const fs::path folder = showtest::MakeShowFolder("closingfade");
  const ShowRun run = RunCapture(folder, {}, "f50 tap Escape\nf120 tap Escape\nf160 tap Escape\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.trace.size(), 191u);
}

// The last 31 frames' audio is the unfaded audio scaled by the volume steps 124, 120, ... 4, each
// reached with a short ramp from the step before.
TEST(ShowTest, FinalFadeLowersTheMusicVolumeInSteps) {
  const fs::path folder = showtest::MakeShowFolder("volume");
  const std::string keys = "f50 tap Escape\nf120 tap Escape\n";
  const ShowRun plain = RunCapture(folder, {"--wav", (folder / "plain.wav").string(), "--max-frames", "240"}, keys);
  const ShowRun faded = RunCapture(folder, {"--wav", (folder / "faded.wav").string()}, keys + "f200 tap Escape\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(faded.status, 0) << faded.err;
  const std::vector<int16_t> a = showtest::ReadWavSamples(folder / "plain.wav");
  const std::vector<int16_t> b = showtest::ReadWavSamples(folder / "faded.wav");
  const auto frameStart = [](int64_t k) { return static_cast<std::size_t>(k * 48000 / 70) * 2; };
  ASSERT_GE(a.size(), frameStart(232));
  ASSERT_GE(b.size(), frameStart(231));
  for (std::size_t i = 0; i < frameStart(200); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
  double louder = 0;
  for (int step = 0; step < 31; ++step) {
    const double from = step == 0 ? 128.0 : (31 - step + 1) * 4.0, to = (31 - step) * 4.0;
    for (std::size_t i = frameStart(200 + step); i < frameStart(201 + step); ++i) {
      const double unfaded = std::abs(static_cast<double>(a[i])), got = std::abs(static_cast<double>(b[i]));
      ASSERT_LE(got, unfaded * from / 128.0 + 2.0) << "step " << step << " sample " << i;
      ASSERT_GE(got, unfaded * to / 128.0 - 2.0) << "step " << step << " sample " << i;
      louder = std::max(louder, unfaded);
    }
  }
  EXPECT_GT(louder, 1000.0);  // the comparison saw real music
}

TEST(ShowTest, CommandLineHint) {
  const fs::path folder = showtest::MakeShowFolder("hint");
  for (const char* arg : {"", "/C", "-c", "/c "}) {
    SCOPED_TRACE(arg);
    std::vector<std::string> args{"--max-frames", "1"};
    if (*arg != '\0') args.insert(args.end(), {"--", arg});
    const ShowRun run = RunCapture(folder, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kHint + kClosingText);
  }
  const ShowRun manual = RunCapture(folder, {"--max-frames", "1", "--", "/c"});
  EXPECT_EQ(manual.out.find(kHint), std::string::npos);
}

// Each broken music file prints the sound system's own text and ends with status 1.
TEST(ShowTest, BrokenMusicFilesAreFatal) {
  const fs::path folder = showtest::MakeShowFolder("music");
  const std::vector<uint8_t> good = xm::WriteXm(xm::MakeShowTune());
  std::vector<uint8_t> old = good;
  old[58] = 0x03;  // version 0103h
  std::vector<uint8_t> notXm = good;
  notXm[0] = 'X';
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
  };
  std::vector<std::string> texts;
  for (const Case& c : {Case{"missing", nullptr}, Case{"not xm", &notXm}, Case{"too old", &old},
                        Case{"truncated", &truncated}}) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "tovranic.xm");
    if (c.bytes != nullptr) {
      std::ofstream(folder / "tovranic.xm", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes->data()), static_cast<std::streamsize>(c.bytes->size()));
    }
    const ShowRun run = RunCapture(folder, {});
    EXPECT_EQ(run.status, 1);
    ASSERT_TRUE(run.out.rfind(kHint, 0) == 0) << run.out;
    const std::string text = run.out.substr(kHint.size());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("ZEB '98"), std::string::npos);
    EXPECT_TRUE(run.trace.empty());
    texts.push_back(text);
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]);
}

const std::string kFallbackNotice =
    "320x200x15b mode not found. \nrunning trough _ugly_ 3:3:2 emulation.\n\npress a key to continue.\n ";

TEST(ShowTest, EveryVideoCardTakesItsPath) {
  const fs::path folder = showtest::MakeShowFolder("cards");
  struct Case {
    const char* card;
    std::string out;
    int status;
  };
  const std::vector<Case> cases{
      {"vbe20", kHint + kClosingText, 0},
      {"vga", kHint + "video card is not vesa 2 compatible\n" + kFallbackNotice + kClosingText, 0},
      {"vbe12", kHint + "video card is not vesa 2 compatible\n" + kFallbackNotice + kClosingText, 0},
      {"565", kHint + kFallbackNotice + kClosingText, 0},
      {"nodosmem", kHint + "pas de mem conv -> impossible que ca plante là ??\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const ShowRun run = RunCapture(folder, {"--card", c.card, "--max-frames", "2"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// The fallback shows each pixel through the 3:3:2 reduction and its palette: computed here from
// the 15-bit run's picture of the same frame.
TEST(ShowTest, FallbackPresentationIsThe332ReductionOfTheFrame) {
  const fs::path folder = showtest::MakeShowFolder("fallback");
  const std::vector<std::string> common{"--max-frames", "700", "--frame-list", "350,699"};
  const ShowRun direct = RunCapture(folder, [&] {
    auto a = common;
    a.insert(a.end(), {"--frames", (folder / "direct").string()});
    return a;
  }());
  const ShowRun fallback = RunCapture(folder, [&] {
    auto a = common;
    a.insert(a.end(), {"--card", "vga", "--frames", (folder / "vga").string()});
    return a;
  }());
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_EQ(fallback.status, 0) << fallback.err;
  for (const char* frame : {"frame-000350.png", "frame-000699.png"}) {
    SCOPED_TRACE(frame);
    const std::vector<uint8_t> a = showtest::ReadPngRgb(folder / "direct" / frame);
    const std::vector<uint8_t> b = showtest::ReadPngRgb(folder / "vga" / frame);
    ASSERT_EQ(a.size(), b.size());
    bool anyLight = false;
    for (std::size_t p = 0; p < a.size(); p += 3) {
      const int r5 = a[p] >> 3, g5 = a[p + 1] >> 3, b5 = a[p + 2] >> 3;
      const int dac[3] = {(r5 >> 2) * 8, (g5 >> 2) * 8, (b5 >> 3) * 16};
      for (int k = 0; k < 3; ++k) ASSERT_EQ(b[p + k], (dac[k] << 2) | (dac[k] >> 4)) << "pixel " << p / 3;
      anyLight = anyLight || dac[0] + dac[1] + dac[2] > 0;
    }
    EXPECT_TRUE(anyLight);
  }
}

}  // namespace
