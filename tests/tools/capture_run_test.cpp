// zebcapture as a program: its command line and key script errors, and what a run writes: the
// trace, the chosen frames as PNG files, the sound as WAV, the same bytes on every run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/show_runner.h"

namespace fs = std::filesystem;
using showtest::RunCapture;
using showtest::ShowRun;

namespace {

// Plain substring search. An empty `part` would be found in any text, so the expected pieces must
// never be empty.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives an empty
// string, not a failure, so a test that compares two files must also show that there was something
// to compare.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted because a directory iterator promises no order. A missing folder gives an empty list, so
// the caller's comparison fails with a readable difference instead of an exception.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each row must be refused with status 2 and the usage text, with nothing on standard output and
// no trace line.
TEST(CaptureRunTest, BadCommandLinesStopBeforeTheShow) {
  const fs::path folder = showtest::MakeShowFolder("capture-args");
  struct Case {
    std::vector<std::string> args;
    // A piece of text that standard error must contain: the whole message in some rows, only the
    // option's name in others.
    const char* error;
  };
  const std::vector<Case> cases{
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--fps", "0"}, "--fps"},
      {{"--max-frames"}, "missing value after --max-frames"},
      {{"--frame-list", "9-3", "--frames", (folder / "f").string()}, "--frame-list"},
      {{"loose"}, "unexpected argument 'loose'"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message by its first argument, so every row needs at least one
    // argument.
    SCOPED_TRACE(c.args[0]);
    const ShowRun run = RunCapture(folder, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
    EXPECT_TRUE(Contains(run.err, "usage: zebcapture")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.trace.empty());
  }
}

TEST(CaptureRunTest, BadInputsBeforeTheShowExitWithStatus2) {
  const fs::path folder = showtest::MakeShowFolder("capture-inputs");
  const ShowRun keys = RunCapture(folder, {}, "f1 tap Escape\n# fine\nf5 tap Foo\nf6 tap Bar\n");
  EXPECT_EQ(keys.status, 2);
  EXPECT_EQ(keys.err, (folder / "keys.txt").string() + ":3: unknown key 'Foo'\n");
  EXPECT_EQ(keys.out, "");
  EXPECT_FALSE(fs::exists(folder / "trace.txt"));

  const ShowRun card = RunCapture(folder, {"--card", "cga"});
  EXPECT_EQ(card.status, 2);
  EXPECT_TRUE(Contains(card.err, "unknown video card 'cga'")) << card.err;
  EXPECT_EQ(card.out, "");

  // The variable is set for this one run only. Left in place, it could make the runs below fail
  // over the card instead of over their own bad input.
  setenv("ZEB_VIDEO_CARD", "hercules", 1);
  const ShowRun environment = RunCapture(folder, {});
  unsetenv("ZEB_VIDEO_CARD");
  EXPECT_EQ(environment.status, 2);
  EXPECT_TRUE(Contains(environment.err, "'hercules' in ZEB_VIDEO_CARD")) << environment.err;

  const ShowRun missingKeys = RunCapture(folder, {"--keys", (folder / "none.txt").string()});
  EXPECT_EQ(missingKeys.status, 2);
  EXPECT_TRUE(Contains(missingKeys.err, "none.txt")) << missingKeys.err;

  const ShowRun dir = RunCapture(folder, {"--dir", (folder / "nowhere").string()});
  EXPECT_EQ(dir.status, 2);
  EXPECT_TRUE(Contains(dir.err, "nowhere")) << dir.err;
  EXPECT_EQ(dir.out, "");
}

// Every written frame is the picture whose hash the trace holds for that frame.
TEST(CaptureRunTest, FramesOfTheListMatchTheTrace) {
  const fs::path folder = showtest::MakeShowFolder("capture-frames");
  const fs::path frames = folder / "frames";
  // The list is out of order, mixes single frames with a range and names frame 500, past the 120
  // frames shown. The run must still succeed and write just the four frames that exist.
  const ShowRun run = RunCapture(
      folder, {"--max-frames", "120", "--frames", frames.string(), "--frame-list", "119,0,60-61,500"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.trace.size(), 120u);
  // Line k of the trace must be frame k. The picture check below depends on it, because it uses
  // the frame number as an index.
  for (std::size_t k = 0; k < run.trace.size(); ++k) EXPECT_EQ(run.trace[k].frame, static_cast<int64_t>(k));
  EXPECT_EQ(FileNames(frames), (std::vector<std::string>{"frame-000000.png", "frame-000060.png",
                                                         "frame-000061.png", "frame-000119.png"}));
  for (const int k : {0, 60, 61, 119}) {
    char name[32];
    // The number is padded to six digits, so 60 becomes frame-000060.png; the file list above
    // expects the same form.
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    const std::vector<uint8_t> rgb = showtest::ReadPngRgb(frames / name);
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u) << name;
    // The hash is taken over the decoded RGB pixels, 192000 bytes for one picture, and not over
    // the PNG file, so the way the PNG is compressed has no influence.
    EXPECT_EQ(showtest::Fnv1aHex(rgb.data(), rgb.size()), run.trace[static_cast<std::size_t>(k)].hash)
        << name;
  }
}

TEST(CaptureRunTest, WithoutAListEveryFrameIsWritten) {
  const fs::path folder = showtest::MakeShowFolder("capture-allframes");
  const ShowRun run = RunCapture(folder, {"--max-frames", "3", "--frames", (folder / "all").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileNames(folder / "all"),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png"}));
}

// The WAV holds exactly the show time of the presented frames: 1/fps second each.
TEST(CaptureRunTest, WavLastsThePresentedFrames) {
  const fs::path folder = showtest::MakeShowFolder("capture-wav");
  struct Case {
    const char* fps;
    // Counts left and right pairs, so one unit is two samples or four bytes.
    std::size_t stereoFrames;
  };
  // At 70 fps, 140 frames last 2 s and give 96000 pairs; at 35 fps they last 4 s and give 192000.
  // At 60 fps each frame takes 48000 / 60 = 800 pairs, 112000 in all. Every division comes out
  // whole, so the counts can be compared exactly.
  for (const Case& c : {Case{"70", 140 * 48000 / 70}, Case{"35", 140 * 48000 / 35}, Case{"60", 140 * 800}}) {
    SCOPED_TRACE(c.fps);
    // All cases write to the same path. The third sound is shorter than the second, so bytes left
    // over from the earlier file would break the size checks.
    const fs::path wav = folder / "sound.wav";
    const ShowRun run = RunCapture(folder, {"--fps", c.fps, "--max-frames", "140", "--wav", wav.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> samples = showtest::ReadWavSamples(wav);
    EXPECT_EQ(samples.size(), 2 * c.stereoFrames);
    const std::string bytes = ReadText(wav);
    // A 44-byte header and four bytes for each pair, 384044 bytes at 70 fps; anything extra in the
    // file would change the size.
    EXPECT_EQ(bytes.size(), 44 + 4 * c.stereoFrames);
  }
}

TEST(CaptureRunTest, SameInputsGiveTheSameBytes) {
  const fs::path folder = showtest::MakeShowFolder("capture-same");
  const std::string keys = "f30 tap Escape\nf40 mouse 30\nf50 down Down\ns1 up Down\nt90 tap F2\n";
  std::vector<std::string> traces, wavs, pictures;
  for (int run = 0; run < 2; ++run) {
    // The sound and pictures go to a folder of their own for each run, so the second run cannot
    // overwrite the first one's files.
    const fs::path out = folder / ("run" + std::to_string(run));
    const ShowRun result = RunCapture(folder,
                                      {"--max-frames", "150", "--wav", (out / "sound.wav").string(),
                                       "--frames", (out / "frames").string(), "--frame-list", "149"},
                                      keys);
    ASSERT_EQ(result.status, 0) << result.err;
    // Both runs use the same trace.txt, so it has to be read before the next run starts.
    traces.push_back(ReadText(folder / "trace.txt"));
    wavs.push_back(ReadText(out / "sound.wav"));
    pictures.push_back(ReadText(out / "frames" / "frame-000149.png"));
  }
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_EQ(wavs[0], wavs[1]);
  EXPECT_EQ(pictures[0], pictures[1]);
  // Two missing files would both read as empty strings and compare equal, so the picture must also
  // have content.
  EXPECT_FALSE(pictures[0].empty());
  // The comparison covered real sound, not silence.
  const std::vector<int16_t> samples = showtest::ReadWavSamples(folder / "run0" / "sound.wav");
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }));
}

// Scripted mouse motion scrolls the browser (the title skipped at frame 5, the browser from
// frame 6); --no-mouse leaves it without a mouse driver.
TEST(CaptureRunTest, MouseMotionAndNoMouse) {
  const fs::path folder = showtest::MakeShowFolder("capture-mouse");
  // All three runs share this start. The first two differ only in the mouse line, the last two
  // only in --no-mouse.
  const std::string skip = "f5 tap Escape\n";
  const ShowRun still = RunCapture(folder, {"--max-frames", "30"}, skip);
  const ShowRun moved = RunCapture(folder, {"--max-frames", "30"}, skip + "f20 mouse 60\n");
  const ShowRun noMouse = RunCapture(folder, {"--max-frames", "30", "--no-mouse"}, skip + "f20 mouse 60\n");
  ASSERT_EQ(still.status, 0) << still.err;
  ASSERT_EQ(moved.status, 0) << moved.err;
  ASSERT_EQ(noMouse.status, 0) << noMouse.err;
  // The lengths are asserted first because the loop below indexes all three traces up to 29.
  ASSERT_EQ(still.trace.size(), 30u);
  ASSERT_EQ(moved.trace.size(), 30u);
  ASSERT_EQ(noMouse.trace.size(), 30u);
  for (std::size_t k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    if (k <= 20) {  // the browser reads the motion after drawing: it scrolls from the next frame
      EXPECT_EQ(moved.trace[k].hash, still.trace[k].hash);
    } else {
      EXPECT_NE(moved.trace[k].hash, still.trace[k].hash);
    }
    // This run gets the same mouse line as `moved`, yet all 30 of its frames must equal those of
    // the run without motion.
    EXPECT_EQ(noMouse.trace[k].hash, still.trace[k].hash);
  }
}

}  // namespace
