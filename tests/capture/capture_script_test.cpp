// The capture's input and output formats: key scripts, frame lists, the command line, the
// picture hash, WAV and PNG files, and how presented frames divide the show's audio.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace fs = std::filesystem;

namespace {

// One script line and the event it must give. `when` is counted in the unit of its clock: frames,
// ticks, or 48000ths of a second. consoleByte is 0 for keys that have no character here, such as
// F1 and the grey arrows.
struct GoodLine {
  const char* line;
  EventClock clock;
  uint64_t when;
  EventAction action;
  uint8_t scan;
  bool extended;
  uint8_t consoleByte;
  int mouseDy;
};

// Scan codes from the PC keyboard's set-1 table; seconds as 48000 Hz frames, rounded up.
const GoodLine kGoodLines[] = {
    {"f100 tap Escape", EventClock::Frame, 100, EventAction::Tap, 0x01, false, 0x1B, 0},
    {"t700 down Down", EventClock::Tick, 700, EventAction::Down, 0x50, true, 0, 0},
    {"s2.5 up PageDown", EventClock::Seconds, 120000, EventAction::Up, 0x51, true, 0, 0},
    {"s3 down Space", EventClock::Seconds, 144000, EventAction::Down, 0x39, false, 0x20, 0},
    {"s0.00001 down A", EventClock::Seconds, 1, EventAction::Down, 0x1E, false, 'a', 0},
    {"s.5 down Enter", EventClock::Seconds, 24000, EventAction::Down, 0x1C, false, 0x0D, 0},
    {"f0 mouse -40", EventClock::Frame, 0, EventAction::Mouse, 0, false, 0, -40},
    {"f7 mouse +12", EventClock::Frame, 7, EventAction::Mouse, 0, false, 0, 12},
    {"f0 console Enter", EventClock::Frame, 0, EventAction::Console, 0x1C, false, 0x0D, 0},
    {"  f5\tDOWN   escape  # comment", EventClock::Frame, 5, EventAction::Down, 0x01, false, 0x1B, 0},
    {"f1 tap A\r", EventClock::Frame, 1, EventAction::Tap, 0x1E, false, 'a', 0},
    {"f1 down F1", EventClock::Frame, 1, EventAction::Down, 0x3B, false, 0, 0},
    {"f1 down F8", EventClock::Frame, 1, EventAction::Down, 0x42, false, 0, 0},
    {"f1 down F10", EventClock::Frame, 1, EventAction::Down, 0x44, false, 0, 0},
    {"f1 down F11", EventClock::Frame, 1, EventAction::Down, 0x57, false, 0, 0},
    {"f1 down F12", EventClock::Frame, 1, EventAction::Down, 0x58, false, 0, 0},
    {"f1 down Up", EventClock::Frame, 1, EventAction::Down, 0x48, true, 0, 0},
    {"f1 down Left", EventClock::Frame, 1, EventAction::Down, 0x4B, true, 0, 0},
    {"f1 down Right", EventClock::Frame, 1, EventAction::Down, 0x4D, true, 0, 0},
    {"f1 down Home", EventClock::Frame, 1, EventAction::Down, 0x47, true, 0, 0},
    {"f1 down End", EventClock::Frame, 1, EventAction::Down, 0x4F, true, 0, 0},
    {"f1 down PageUp", EventClock::Frame, 1, EventAction::Down, 0x49, true, 0, 0},
    {"f1 down KP1", EventClock::Frame, 1, EventAction::Down, 0x4F, false, '1', 0},
    {"f1 down KP2", EventClock::Frame, 1, EventAction::Down, 0x50, false, '2', 0},
    {"f1 down KP3", EventClock::Frame, 1, EventAction::Down, 0x51, false, '3', 0},
    {"f1 down KP4", EventClock::Frame, 1, EventAction::Down, 0x4B, false, '4', 0},
    {"f1 down KP5", EventClock::Frame, 1, EventAction::Down, 0x4C, false, '5', 0},
    {"f1 down KP6", EventClock::Frame, 1, EventAction::Down, 0x4D, false, '6', 0},
    {"f1 down KP7", EventClock::Frame, 1, EventAction::Down, 0x47, false, '7', 0},
    {"f1 down KP8", EventClock::Frame, 1, EventAction::Down, 0x48, false, '8', 0},
    {"f1 down KP9", EventClock::Frame, 1, EventAction::Down, 0x49, false, '9', 0},
    {"f1 down 1", EventClock::Frame, 1, EventAction::Down, 0x02, false, '1', 0},
    {"f1 down 0", EventClock::Frame, 1, EventAction::Down, 0x0B, false, '0', 0},
    {"f1 down q", EventClock::Frame, 1, EventAction::Down, 0x10, false, 'q', 0},
    {"f1 down P", EventClock::Frame, 1, EventAction::Down, 0x19, false, 'p', 0},
    {"f1 down L", EventClock::Frame, 1, EventAction::Down, 0x26, false, 'l', 0},
    {"f1 down Z", EventClock::Frame, 1, EventAction::Down, 0x2C, false, 'z', 0},
    {"f1 down M", EventClock::Frame, 1, EventAction::Down, 0x32, false, 'm', 0},
};

TEST(KeyScriptTest, GoodLines) {
  for (const GoodLine& c : kGoodLines) {
    SCOPED_TRACE(c.line);
    const KeyScript script = ParseKeyScript(c.line);
    ASSERT_TRUE(script.Ok()) << script.error;
    // Checked with ASSERT because the next line takes the first event without looking.
    ASSERT_EQ(script.events.size(), 1u);
    const ScriptEvent& e = script.events[0];
    EXPECT_EQ(e.clock, c.clock);
    EXPECT_EQ(e.when, c.when);
    EXPECT_EQ(e.action, c.action);
    // A mouse event is compared by its motion alone; the key fields of its row are not looked at.
    if (c.action == EventAction::Mouse) {
      EXPECT_EQ(e.mouseDy, c.mouseDy);
    } else {
      EXPECT_EQ(e.scan, c.scan);
      EXPECT_EQ(e.extended, c.extended);
      EXPECT_EQ(e.consoleByte, c.consoleByte);
    }
  }
}

// Comment lines, empty lines and lines of blanks give no event, and a comment after an event is
// cut off. The events are not sorted by time: f9 stays ahead of t3 and f1, since the order of the
// file decides among events that fall due together.
TEST(KeyScriptTest, EventsKeepFileOrderAndSkipCommentsAndBlankLines) {
  const KeyScript script =
      ParseKeyScript("# a script\n\nf9 tap F2\n   \nt3 down Escape # early tick\nf1 up F2\n");
  ASSERT_TRUE(script.Ok()) << script.error;
  ASSERT_EQ(script.events.size(), 3u);
  EXPECT_EQ(script.events[0].scan, 0x3C);
  EXPECT_EQ(script.events[0].when, 9u);
  EXPECT_EQ(script.events[1].clock, EventClock::Tick);
  EXPECT_EQ(script.events[2].action, EventAction::Up);
  // An empty script is a valid one without events, not an error.
  EXPECT_TRUE(ParseKeyScript("").Ok());
  EXPECT_TRUE(ParseKeyScript("# nothing\n\n").events.empty());
}

TEST(KeyScriptTest, BadLinesNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    int line;
    const char* error;
  };
  // Fractions belong to seconds alone and need a digit after the point, so f1.5 and s1. are
  // refused. The time of twenty nines does not fit in 64 bits, and a motion of 40000 is above
  // 32767, the most an int16_t holds.
  const Case cases[] = {
      {"f1 tap Escape\n\n f3 tap Foo\n", 3, "unknown key 'Foo'"},
      {"# comment\nx5 tap Escape\n", 2, "bad time 'x5'"},
      {"f tap Escape", 1, "bad time 'f'"},
      {"f-1 tap A", 1, "bad time 'f-1'"},
      {"f1.5 tap A", 1, "bad time 'f1.5'"},
      {"s1.2.3 tap A", 1, "bad time 's1.2.3'"},
      {"s1. tap A", 1, "bad time 's1.'"},
      {"s. tap A", 1, "bad time 's.'"},
      {"f99999999999999999999 tap A", 1, "bad time"},
      {"tap A", 1, "bad time 'tap'"},
      {"f1 tap A\nf5 press A\n", 2, "unknown action 'press'"},
      {"f5 tap", 1, "missing key after 'tap'"},
      {"f5", 1, "missing action"},
      {"f5 tap A B", 1, "unexpected 'B'"},
      {"f5 mouse", 1, "missing motion"},
      {"f5 mouse up", 1, "bad mouse motion 'up'"},
      {"f5 mouse 40000", 1, "bad mouse motion '40000'"},
      {"f5 mouse -", 1, "bad mouse motion '-'"},
      {"t5 down F13", 1, "unknown key 'F13'"},
      {"t5 down KP10", 1, "unknown key 'KP10'"},
      {"f1 console", 1, "missing key after 'console'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeyScript script = ParseKeyScript(c.text);
    EXPECT_FALSE(script.Ok());
    EXPECT_EQ(script.errorLine, c.line);
    // The expected text may be just a part of the message, so the wording around it is free to
    // change.
    EXPECT_NE(script.error.find(c.error), std::string::npos) << script.error;
    // One bad line voids the whole script: the good 'f1 tap A' ahead of 'f5 press A' is not kept.
    EXPECT_TRUE(script.events.empty());
  }
}

// `in` lists frames that must be members and `out` frames that must not. Most of the latter sit
// right beside the end of a range, such as 199 and 301 for 200-300, where a bound that is off by
// one would show.
TEST(FrameListTest, MembersOfGoodLists) {
  struct Case {
    const char* text;
    std::vector<uint64_t> in, out;
  };
  const Case cases[] = {
      {"0", {0}, {1, 2}},
      {"0,100,200-300", {0, 100, 200, 250, 300}, {1, 99, 101, 199, 301}},
      {"5-5", {5}, {4, 6}},
      {" 3 , 1-2 ", {1, 2, 3}, {0, 4}},
      {"10-20,15-30,40", {10, 20, 21, 30, 40}, {9, 31, 39, 41}},
      {"7,7,7", {7}, {6, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto list = ParseFrameList(c.text);
    // The list is an optional, so it must hold a value before Contains is called through it.
    ASSERT_TRUE(list.has_value());
    for (const uint64_t k : c.in) EXPECT_TRUE(list->Contains(k)) << k;
    for (const uint64_t k : c.out) EXPECT_FALSE(list->Contains(k)) << k;
  }
  // Touching and overlapping ranges are merged into one.
  const auto merged = ParseFrameList("10-20,21-25,15-30");
  // 21-25 begins right after 10-20 ends, and 15-30 overlaps both, so a single range remains with
  // both ends included: 10 to 30.
  ASSERT_TRUE(merged.has_value());
  ASSERT_EQ(merged->ranges.size(), 1u);
  EXPECT_EQ(merged->ranges[0].first, 10u);
  EXPECT_EQ(merged->ranges[0].last, 30u);
}

// Refused are an empty list, an empty item at either end, a range that runs backwards or lacks an
// end, a sign and a hex number. Blanks may stand around a number, but '1 2' without a comma is no
// list.
TEST(FrameListTest, BadListsAreRefused) {
  for (const char* text : {"", ",", "1,", ",1", "a", "3-1", "1-", "-2", "1-2-3", "1 2", "+4", "0x10"}) {
    EXPECT_FALSE(ParseFrameList(text).has_value()) << "'" << text << "'";
  }
}

TEST(CaptureOutputTest, Fnv1aKnownVectors) {
  struct Case {
    const char* text;
    const char* hash;
  };
  // The published FNV-1a 64-bit test vectors.
  for (const Case& c :
       {Case{"", "cbf29ce484222325"}, Case{"a", "af63dc4c8601ec8c"}, Case{"foobar", "85944171f73967e8"}}) {
    // The hash takes bytes, so the text is viewed as uint8_t; strlen leaves the terminating zero
    // out, and the empty text is hashed as zero bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
    EXPECT_EQ(Hex64(Fnv1a64(bytes, std::strlen(c.text))), c.hash) << c.text;
  }
  // Small values are padded with zeros to sixteen digits, so hashes line up and compare as text.
  EXPECT_EQ(Hex64(0x1), "0000000000000001");
}

// Least significant byte first. The top byte is made unsigned before its shift, as a byte of 0x80
// or more moved up 24 places does not fit in an int. The caller sees to it that four bytes follow
// `at`.
uint32_t Read32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Least significant byte first: the bytes 34 12 read as 0x1234.
uint16_t Read16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Four bytes as text, for the chunk names. They have no terminating zero in the file, so the
// length comes from the range.
std::string Tag(const std::vector<uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(CaptureOutputTest, WavHeaderFields) {
  const std::vector<uint8_t> h = WavHeader(1000);
  // The reads below go up to byte 43 without a check of their own, so a header of another size
  // must stop the test here.
  ASSERT_EQ(h.size(), 44u);
  EXPECT_EQ(Tag(h, 0), "RIFF");
  // 1000 bytes of data and the 44 of the header, less the 8 taken by the RIFF tag and this field
  // itself.
  EXPECT_EQ(Read32(h, 4), 1036u);  // everything after the size field
  EXPECT_EQ(Tag(h, 8), "WAVE");
  EXPECT_EQ(Tag(h, 12), "fmt ");
  // The length of the format fields that follow, bytes 20 to 35, which puts the data tag at 36.
  EXPECT_EQ(Read32(h, 16), 16u);
  EXPECT_EQ(Read16(h, 20), 1);        // PCM
  EXPECT_EQ(Read16(h, 22), 2);        // stereo
  EXPECT_EQ(Read32(h, 24), 48000u);   // frames a second
  // 48000 frames of 2 channels with 2 bytes each; this field and the frame size below have to
  // agree with the rate, the channels and the sample width.
  EXPECT_EQ(Read32(h, 28), 192000u);  // bytes a second
  EXPECT_EQ(Read16(h, 32), 4);        // bytes a frame
  EXPECT_EQ(Read16(h, 34), 16);       // bits a sample
  EXPECT_EQ(Tag(h, 36), "data");
  EXPECT_EQ(Read32(h, 40), 1000u);
}

fs::path ScratchPath(const std::string& name) {
  // The process id in the name keeps test runs side by side from writing over each other's files.
  return fs::temp_directory_path() / ("zebcapture-" + std::to_string(getpid()) + "-" + name);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which the size check of the caller then
  // reports.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CaptureOutputTest, WavFileHoldsLittleEndianSamples) {
  const fs::path path = ScratchPath("samples.wav");
  ASSERT_TRUE(WriteWav(path.string(), {1, -2, 0x1234, -32768}));
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // Removed before the first ASSERT on its contents, so a failed check leaves no file behind.
  fs::remove(path);
  // Four samples of 2 bytes make 8 bytes after the 44 of the header. The size field therefore
  // holds 36 + 8 = 44 and the data length 8.
  ASSERT_EQ(bytes.size(), 52u);
  EXPECT_EQ(Read32(bytes, 4), 44u);
  EXPECT_EQ(Read32(bytes, 40), 8u);
  const std::vector<uint8_t> data(bytes.begin() + 44, bytes.end());
  // Negative samples are stored as two's complement, low byte first: -2 is 0xFFFE and gives FE FF,
  // -32768 is 0x8000 and gives 00 80.
  EXPECT_EQ(data, (std::vector<uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80}));
  // The folder in this path does not exist, so the file cannot be created and the writer must say
  // so by returning false.
  EXPECT_FALSE(WriteWav((ScratchPath("no-such-folder") / "x.wav").string(), {}));
}

TEST(CaptureOutputTest, PngRoundTrip) {
  // The sides differ, so swapped dimensions would show, and a row is 21 bytes, so padding rows to
  // a multiple of 4 would show as well.
  constexpr int kWidth = 7, kHeight = 3;
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  // The value wraps at 256, but as 37 is odd the 63 bytes are all different, and two that changed
  // places would be noticed.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + 5);
  const fs::path path = ScratchPath("picture.png");
  ASSERT_TRUE(WritePng(path.string(), rgb.data(), kWidth, kHeight));

  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before reading
  // begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.string().c_str()), 0);
  EXPECT_EQ(image.width, static_cast<png_uint_32>(kWidth));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(kHeight));
  // The format is the one found in the file, as nothing has been asked for yet: plain RGB, with no
  // alpha channel and no palette.
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  // No background colour and no colour map are needed for RGB, and a row stride of 0 lets libpng
  // use tightly packed rows, the layout of `rgb`.
  ASSERT_NE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr), 0);
  fs::remove(path);
  EXPECT_EQ(back, rgb);
  EXPECT_FALSE(WritePng((ScratchPath("no-such-folder") / "x.png").string(), rgb.data(), kWidth, kHeight));
}

// A frame gets the whole part of 48000 / fps audio frames or one more, and the extra ones must be
// spread so that each full second comes to 48000. The rates include 7, which leaves a remainder,
// and 48000, where a frame is a single audio frame.
TEST(FrameTimeTest, FramesSplitEachSecondExactly) {
  for (const uint32_t fps : {70u, 60u, 50u, 7u, 1u, 144u, 48000u}) {
    SCOPED_TRACE(fps);
    const uint32_t least = 48000 / fps;
    uint64_t total = 0;
    for (uint64_t k = 0; k < 5ull * fps; ++k) {
      const uint32_t n = AudioFramesForFrame(k, fps);
      EXPECT_TRUE(n == least || n == least + 1) << k;
      total += n;
      // k counts from 0, so at 70 frames a second the first full second is complete after k = 69,
      // when the total must be 48000.
      if ((k + 1) % fps == 0) {
        EXPECT_EQ(total, (k + 1) / fps * 48000) << k;
      }
    }
  }
  // 48000 / 70 = 685.71...: the first frames end at 685.7, 1371.4, 2057.1 and 2742.9 frames.
  const uint32_t first[] = {685, 686, 686, 685};
  // Each count is the difference between the rounded-down ends: 685, 1371 - 685 = 686, 2057 - 1371
  // = 686 and 2742 - 2057 = 685.
  for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(AudioFramesForFrame(k, 70), first[k]) << k;
  for (uint64_t k = 0; k < 60; ++k) EXPECT_EQ(AudioFramesForFrame(k, 60), 800u) << k;
  // Far into a long run nothing has drifted.
  uint64_t late = 0;
  // Frame 70000000 is a million seconds in. The 70 frames from there make one whole second and
  // must still add up to 48000.
  for (uint64_t k = 70000000; k < 70000070; ++k) late += AudioFramesForFrame(k, 70);
  EXPECT_EQ(late, 48000u);
}

CaptureArgs Parse(std::vector<const char*> args) {
  // The parser is given the arguments as main receives them, with the program's name first. The
  // vector is a copy, so the list of the caller stays as it was.
  args.insert(args.begin(), "zebcapture");
  return ParseCaptureArgs(static_cast<int>(args.size()), args.data());
}

TEST(CaptureArgsTest, GoodCommandLines) {
  // A value may follow its option as the next argument or after an equals sign, as --fps=60 does.
  // What comes after the lone -- belongs to the show, so the last --fps is passed on and is not an
  // option without a value.
  const CaptureArgs all =
      Parse({"--dir",    "show",   "--fps=60",     "--keys",     "k.txt", "--trace", "t.txt",
             "--frames", "out",    "--frame-list", "0,5-6",      "--wav", "s.wav",   "--max-frames",
             "300",      "--card", "vga",          "--no-mouse", "--",    "/c",      "--fps"});
  ASSERT_EQ(all.error, "");
  const CaptureOptions& o = all.options;
  EXPECT_EQ(o.dir, "show");
  EXPECT_EQ(o.fps, 60u);
  EXPECT_EQ(o.keysFile, "k.txt");
  EXPECT_EQ(o.traceFile, "t.txt");
  EXPECT_EQ(o.framesDir, "out");
  ASSERT_TRUE(o.frameList.has_value());
  EXPECT_TRUE(o.frameList->Contains(6));
  EXPECT_FALSE(o.frameList->Contains(4));
  EXPECT_EQ(o.wavFile, "s.wav");
  ASSERT_TRUE(o.maxFrames.has_value());
  EXPECT_EQ(*o.maxFrames, 300u);
  EXPECT_EQ(o.card, "vga");
  EXPECT_TRUE(o.noMouse);
  EXPECT_EQ(o.showArgs, (std::vector<std::string>{"/c", "--fps"}));

  // With no arguments the rate is 70, and there is no frame limit at all, which differs from a
  // limit of 0: that one counts as given, as the check further down shows.
  const CaptureArgs none = Parse({});
  ASSERT_EQ(none.error, "");
  EXPECT_EQ(none.options.fps, 70u);
  EXPECT_FALSE(none.options.maxFrames.has_value());
  EXPECT_FALSE(none.options.noMouse);
  EXPECT_TRUE(none.options.showArgs.empty());
  EXPECT_TRUE(Parse({"--max-frames", "0"}).options.maxFrames.has_value());
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_FALSE(Parse({"--version"}).help);

  // 240 is the highest rate a video takes. --aspect leaves `scale` unset, because the two options
  // exclude each other.
  const CaptureArgs video = Parse({"--video", "out.mp4", "--fps", "240", "--aspect", "--lossless"});
  ASSERT_EQ(video.error, "");
  EXPECT_EQ(video.options.videoFile, "out.mp4");
  EXPECT_TRUE(video.options.aspect);
  EXPECT_TRUE(video.options.lossless);
  EXPECT_FALSE(video.options.scale.has_value());
  // The other ends of the ranges: 24 is the lowest rate for a video and 8 the largest scale.
  EXPECT_EQ(Parse({"--video", "v.mkv", "--scale", "8", "--fps", "24"}).options.scale, 8);
}

// The argument after a flag, or "" when the flag is not there.
std::string After(const std::vector<std::string>& args, const std::string& flag) {
  // Finds the first occurrence, which matters for -pix_fmt: it appears once for the frames going
  // in and once for the encoder, and this gives the former.
  const auto at = std::find(args.begin(), args.end(), flag);
  return at != args.end() && at + 1 != args.end() ? *(at + 1) : "";
}

TEST(FfmpegArgumentsTest, ContainerAndCodecsFollowTheFileAndTheOptions) {
  struct Case {
    const char* path;
    bool lossless;
    int scaleX, scaleY;
    const char* video;
    const char* audio;
    const char* pixels;
    const char* scale;
  };
  // The file's ending picks the audio codec, flac for .mkv and aac for .mp4, and together with
  // `lossless` the video codec and pixel format. The size is the 320 x 200 frame times the scales,
  // so 5 and 6 give 1600 x 1200.
  const Case cases[] = {
      {"a b/show's.mkv", true, 4, 4, "ffv1", "flac", "gbrp", "scale=1280:800:flags=neighbor"},
      {"show.mp4", true, 1, 1, "libx264rgb", "aac", "rgb24", "scale=320:200:flags=neighbor"},
      {"show.mkv", false, 5, 6, "libx264", "flac", "yuv420p", "scale=1600:1200:flags=neighbor"},
      {"show.mp4", false, 8, 8, "libx264", "aac", "yuv420p", "scale=2560:1600:flags=neighbor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    VideoSettings settings;
    settings.path = c.path;
    settings.fps = 60;
    settings.lossless = c.lossless;
    settings.scaleX = c.scaleX;
    settings.scaleY = c.scaleY;
    std::string error;
    const std::vector<std::string> args = FfmpegArguments(settings, error);
    ASSERT_EQ(error, "");
    // front and back need at least one argument, so an empty list ends the test here.
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "ffmpeg");
    EXPECT_EQ(args.back(), c.path);  // one argument as it stands: no shell ever sees it
    EXPECT_EQ(After(args, "-c:v"), c.video);
    EXPECT_EQ(After(args, "-c:a"), c.audio);
    EXPECT_EQ(After(args, "-pix_fmt"), "rgb24");  // the frames as the capture sends them
    // Searching from the back finds the last -pix_fmt, the one for the output. Stepping a reverse
    // iterator back by one moves forward in the list, so output - 1 is the value that follows the
    // flag.
    const auto output = std::find(args.rbegin(), args.rend(), std::string("-pix_fmt"));
    ASSERT_NE(output, args.rend());
    EXPECT_EQ(*(output - 1), c.pixels);  // what the encoder gets
    // rfind with position 0 can match at the start alone, so this is a test for a prefix, and
    // further filters may follow the scaling.
    EXPECT_EQ(After(args, "-vf").rfind(c.scale, 0), 0u) << After(args, "-vf");
    EXPECT_EQ(After(args, "-framerate"), "60");
    // Just the lossless x264 case asks for quantiser 0. ffv1 loses nothing by its nature, and for
    // it and the lossy cases the flag must be missing, which After reports as an empty text.
    EXPECT_EQ(After(args, "-qp"), std::string(c.lossless && std::string(c.video) == "libx264rgb" ? "0" : ""));
  }
  VideoSettings other;
  other.path = "show.avi";
  std::string error;
  // An ending that is neither .mkv nor .mp4 gives no arguments at all, with the reason in `error`.
  EXPECT_TRUE(FfmpegArguments(other, error).empty());
  EXPECT_NE(error.find("must end in .mkv or .mp4"), std::string::npos) << error;
}

TEST(CaptureArgsTest, BadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Several cases sit just outside a limit: 0 and 48001 for the rate, 23 and 241 for the rate of a
  // video, 0 and 9 for the scale. Others are options that need another one: --frame-list needs
  // --frames, and --lossless or --scale need --video.
  const std::vector<Case> cases{
      {{"--fps", "0"}, "--fps"},
      {{"--fps", "48001"}, "--fps"},
      {{"--fps", "x"}, "--fps"},
      {{"--fps", "-5"}, "--fps"},
      {{"--fps"}, "missing value after --fps"},
      {{"--max-frames", "ten"}, "--max-frames"},
      {{"--frames", "out", "--frame-list", "3-1"}, "--frame-list"},
      {{"--frame-list", "1-2"}, "--frame-list needs --frames"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--no-mouse=1"}, "unknown option '--no-mouse'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--trace="}, "--trace"},
      {{"--video", "v.mkv", "--scale", "0"}, "--scale"},
      {{"--video", "v.mkv", "--scale", "9"}, "--scale"},
      {{"--video", "v.mkv", "--scale", "2", "--aspect"}, "--scale and --aspect exclude each other"},
      {{"--lossless"}, "need --video"},
      {{"--scale", "2"}, "need --video"},
      {{"--video", "v.mkv", "--fps", "23"}, "a video takes --fps from 24 to 240"},
      {{"--video", "v.mkv", "--fps", "241"}, "a video takes --fps from 24 to 240"},
  };
  for (const Case& c : cases) {
    const CaptureArgs parsed = Parse(c.args);
    // The expected text is looked for anywhere in the message; where it is just the name of an
    // option, the message must at least say which option is at fault.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.args[0] << ": " << parsed.error;
  }
}

}  // namespace
