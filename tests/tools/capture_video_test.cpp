// zebcapture --video as a program, checked with Debian's ffprobe and ffmpeg: the streams a
// player sees, lossless pictures equal to the show's frames widened by whole factors, sound
// equal to the show's own, in step with the pictures, the same file on every run, the default
// script that reads the invitation to its end, and a video still whole after Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"
#include "support/show_runner.h"

namespace fs = std::filesystem;
using showtest::RunCapture;
using showtest::ShowRun;

namespace {

// The program as the shell would find it along PATH; empty when it is not installed.
std::string FindTool(const std::string& name) {
  // An unset PATH falls back to /usr/bin. A PATH that is set but empty gives no entries at all, so
  // the search ends with an empty result.
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin");
  std::string dir;
  // Entries are tried from left to right and the first executable wins: with
  // "/usr/local/bin:/usr/bin" a copy in /usr/local/bin hides the one in /usr/bin.
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class CaptureVideoTest : public testing::Test {
 protected:
  void SetUp() override {
    ffmpeg = FindTool("ffmpeg");
    ffprobe = FindTool("ffprobe");
    // A fatal failure in SetUp makes gtest skip the test body, so Probe and Decode never run with
    // an empty program name.
    ASSERT_FALSE(ffmpeg.empty()) << "the video tests need Debian's ffmpeg (./zeb setup installs it)";
    ASSERT_FALSE(ffprobe.empty());
  }

  // key=value lines of ffprobe for one stream ("v:0", "a:0").
  std::map<std::string, std::string> Probe(const fs::path& file, const std::string& stream) const {
    // -count_frames makes ffprobe decode the whole stream, and nb_read_frames has no number
    // without it. noprint_wrappers drops the [STREAM] lines, leaving the bare key=value lines that
    // the loop below splits.
    const testsupport::ProgramRun run =
        testsupport::RunProgram({ffprobe, "-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                                 "stream=codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels,"
                                 "nb_read_frames,duration",
                                 "-of", "default=noprint_wrappers=1", file.string()});
    // A function that returns a value cannot use ASSERT, so a failed run is recorded and the
    // fields read so far, perhaps none, still go back to the caller.
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
  }

  // ffmpeg's decoding of one stream of `file` to raw bytes, with `extra` options before the output.
  std::string Decode(const fs::path& file, const std::vector<std::string>& extra) const {
    // The order of the words matters to ffmpeg: options after -i belong to the output, so `extra`
    // must stand between the input and the final "-", which sends the result to standard output.
    std::vector<std::string> argv{ffmpeg, "-v", "error", "-i", file.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("-");
    const testsupport::ProgramRun run = testsupport::RunProgram(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // The sound as 48000 Hz stereo 16-bit samples.
  std::string DecodedSound(const fs::path& file) const { return Decode(file, {"-map", "0:a", "-f", "s16le"}); }

  // One picture of the video as RGB888.
  std::string DecodedFrame(const fs::path& file, int frame) const {
    // The backslash reaches ffmpeg, where a bare comma would end the filter: frame 104 becomes
    // select=eq(n\,104). Pictures count from 0, and -frames:v 1 ends the output after the chosen
    // one.
    return Decode(file, {"-map", "0:v", "-vf", "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1",
                         "-f", "rawvideo", "-pix_fmt", "rgb24"});
  }

  std::string ffmpeg, ffprobe;
};

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 320 x 200 picture with every pixel widened `sx` times and heightened `sy` times.
std::string Widen(const std::vector<uint8_t>& rgb, int sx, int sy) {
  std::string out;
  out.reserve(rgb.size() * static_cast<std::size_t>(sx * sy));
  for (int y = 0; y < 200 * sy; ++y) {
    for (int x = 0; x < 320 * sx; ++x) {
      // Integer division finds the source pixel. With sx 5 and sy 6, output pixel x 7, y 13 comes
      // from x 1, y 2, at byte (2 * 320 + 1) * 3 = 1923. `rgb` must hold the full 192000 bytes,
      // since nothing here checks its size.
      const std::size_t at = (static_cast<std::size_t>(y / sy) * 320 + static_cast<std::size_t>(x / sx)) * 3;
      out.append(reinterpret_cast<const char*>(rgb.data() + at), 3);
    }
  }
  return out;
}

using Fields = std::map<std::string, std::string>;

// Every field of `expected` as ffprobe gave it.
void ExpectFields(const Fields& fields, const Fields& expected) {
  // Values are compared as text, so a rate must be written "70/1", not "70". Fields that ffprobe
  // gave but `expected` does not name are ignored.
  for (const auto& [key, value] : expected) {
    const auto at = fields.find(key);
    EXPECT_TRUE(at != fields.end() && at->second == value)
        << key << ": " << (at != fields.end() ? at->second : "missing") << ", not " << value;
  }
}

// A missing field gives -1 and text that is no number gives 0, so the callers' checks for a
// duration near a positive value or a count above 0 fail in both cases.
double Number(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto at = fields.find(key);
  return at == fields.end() ? -1 : std::atof(at->second.c_str());
}

TEST_F(CaptureVideoTest, LosslessMkvHoldsTheShowsFramesWidenedAndItsSound) {
  const fs::path folder = showtest::MakeShowFolder("video-lossless");
  const fs::path video = folder / "show.mkv";
  const ShowRun run = RunCapture(folder,
                                 {"--video", video.string(), "--lossless", "--aspect", "--max-frames", "105", "--frames",
                                  (folder / "frames").string(), "--frame-list", "0,104", "--wav",
                                  (folder / "show.wav").string()},
                                 "f60 tap Escape\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.trace.size(), 105u);

  // With --aspect the 320 x 200 picture grows 5 times in width and 6 times in height, to 1600 x
  // 1200, which is 4:3. The Widen call below must use the same two factors.
  ExpectFields(Probe(video, "v:0"), {{"codec_name", "ffv1"},
                                     {"width", "1600"},
                                     {"height", "1200"},
                                     {"r_frame_rate", "70/1"},
                                     {"nb_read_frames", "105"}});
  ExpectFields(Probe(video, "a:0"), {{"codec_name", "flac"}, {"sample_rate", "48000"}, {"channels", "2"}});

  // The sound is the show's to the sample, and lasts exactly the 105 frames (1.5 s).
  const std::string samples = DecodedSound(video);
  // 1.5 s at 48000 Hz is 72000 sample pairs, and a pair takes 4 bytes: two channels of 16 bits.
  EXPECT_EQ(samples.size(), 72000u * 4);
  // The first 44 bytes are the WAV header. EXPECT_TRUE around == keeps hundreds of kilobytes of
  // samples out of a failure message.
  EXPECT_TRUE(samples == ReadBytes(folder / "show.wav").substr(44)) << "the sound differs from the WAV";

  // The first and last of the 105 frames, the same two that --frame-list asked for; a picture
  // dropped or doubled in between would shift the last one.
  for (const int k : {0, 104}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    const std::vector<uint8_t> shown = showtest::ReadPngRgb(folder / "frames" / name);
    EXPECT_TRUE(DecodedFrame(video, k) == Widen(shown, 5, 6)) << "frame " << k;
  }
}

TEST_F(CaptureVideoTest, TwoLosslessCapturesGiveTheSameStreams) {
  const fs::path folder = showtest::MakeShowFolder("video-repeat");
  std::vector<std::string> hashes;
  for (const char* name : {"one.mkv", "two.mkv"}) {
    const fs::path video = folder / name;
    const ShowRun run =
        RunCapture(folder, {"--video", video.string(), "--lossless", "--scale", "2", "--max-frames", "90"},
                   "f30 tap Escape\nf50 tap F3\n");
    ASSERT_EQ(run.status, 0) << run.err;
    hashes.push_back(Decode(video, {"-f", "streamhash", "-hash", "sha256"}));
    // Without this check two empty outputs would compare equal below and the test would pass with
    // nothing hashed.
    EXPECT_NE(hashes.back().find("SHA256="), std::string::npos) << hashes.back();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  // Stricter than the hashes: the container's own bytes must match too, not just the streams
  // inside it.
  EXPECT_TRUE(ReadBytes(folder / "one.mkv") == ReadBytes(folder / "two.mkv"));
}

TEST_F(CaptureVideoTest, H264Mp4AtAnyRateKeepsTheSoundInStep) {
  const fs::path folder = showtest::MakeShowFolder("video-mp4");
  const fs::path video = folder / "show.mp4";
  const ShowRun run = RunCapture(folder, {"--video", video.string(), "--fps", "24", "--scale", "1", "--max-frames", "61"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Fields picture = Probe(video, "v:0");
  ExpectFields(picture, {{"codec_name", "h264"},
                         {"pix_fmt", "yuv420p"},
                         {"width", "320"},
                         {"height", "200"},
                         {"r_frame_rate", "24/1"},
                         {"nb_read_frames", "61"}});
  const Fields sound = Probe(video, "a:0");
  ExpectFields(sound, {{"codec_name", "aac"}, {"sample_rate", "48000"}});
  const double pictureSeconds = Number(picture, "duration"), soundSeconds = Number(sound, "duration");
  EXPECT_NEAR(pictureSeconds, 61.0 / 24, 1e-3);
  // AAC codes sound in blocks of 1024 samples, about 21 ms at 48000 Hz, so its length need not
  // equal the picture's. One picture's time, about 42 ms, is allowed.
  EXPECT_NEAR(soundSeconds, pictureSeconds, 1.0 / 24);
}

TEST_F(CaptureVideoTest, DefaultScriptReadsEverySectionAndTheShowEndsByItself) {
  const fs::path folder = showtest::MakeShowFolder("video-default");
  const fs::path video = folder / "show.mkv";
  const ShowRun run = RunCapture(folder, {"--video", video.string(), "--scale", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("as soon as possible!"), std::string::npos) << run.out;
  // Browser, fade-out and the closing scene after the last section: about 84 + 18 seconds.
  const double seconds = static_cast<double>(run.trace.size()) / 70;
  EXPECT_GT(seconds, 100);
  EXPECT_LT(seconds, 110);
  // Each section's picture, two seconds after its key, differs from every other.
  std::set<std::string> sections;
  // Seconds 54, 58 and so on to 82 make eight samples, at frames 3780 to 5740. The set merges
  // equal hashes, so two sections that look alike leave fewer than 8. at() throws if the show
  // ended too early.
  for (int s = 54; s <= 82; s += 4) sections.insert(run.trace.at(static_cast<std::size_t>(s * 70)).hash);
  EXPECT_EQ(sections.size(), 8u);
  const auto picture = Probe(video, "v:0");
  EXPECT_EQ(picture.at("nb_read_frames"), std::to_string(run.trace.size()));
  const std::string samples = DecodedSound(video);
  // 48000 / 70 is not whole, so the product is taken first and rounded down once: 7141 frames give
  // 4896685 sample pairs. Rounding each frame down to 685 would lose more with every frame.
  EXPECT_EQ(samples.size() / 4, run.trace.size() * 48000 / 70);
}

TEST_F(CaptureVideoTest, InterruptedCaptureStillClosesTheVideo) {
  const fs::path folder = showtest::MakeShowFolder("video-interrupt");
  const fs::path video = folder / "show.mkv";
  std::vector<std::string> command = testsupport::ProgramCommand(
      {std::string(ZEB_BINARY_DIR) + "/zebcapture", "--dir", folder.string(), "--video", video.string(), "--lossless",
       "--scale", "1"});
  std::vector<char*> args;
  // The pointers refer to the strings inside `command`, which must stay unchanged until execv has
  // run. execv also needs the null pointer that ends the list.
  for (std::string& a : command) args.push_back(a.data());
  args.push_back(nullptr);
  // The test forks for itself because it needs the child's pid while the capture is still running,
  // to send it a signal.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit leaves without flushing stdio buffers copied from the
    // parent or running its exit handlers, which a forked copy of the test must not do.
    _exit(127);
  }
  // Interrupted once ffmpeg has written some of the video (a quarter of a megabyte: a few
  // frames), however long the start takes; within two minutes, far beyond a loaded machine's 2 s.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code error;
  // On failure file_size returns the largest value of its type, which would pass the size test, so
  // `error` is looked at after it. waitpid with WNOHANG gives 0 while the child runs, so an early
  // exit ends the wait as well.
  while (!(fs::exists(video, error) && fs::file_size(video, error) >= 256 * 1024 && !error) &&
         std::chrono::steady_clock::now() < giveUp && waitpid(child, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fs::file_size(video, error) < 256 * 1024 || error) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "no quarter megabyte of video within two minutes, or zebcapture ended first";
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if SIGINT itself killed the process, so the capture has to catch the signal, finish the
  // file and exit normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto picture = Probe(video, "v:0");
  const double frames = Number(picture, "nb_read_frames");
  EXPECT_GT(frames, 0);
  // Where the signal lands varies, so the sound is measured against the video's own picture count:
  // 100 pictures need 68571 sample pairs.
  EXPECT_EQ(DecodedSound(video).size() / 4, static_cast<std::size_t>(frames) * 48000 / 70);
}

TEST_F(CaptureVideoTest, NoFfmpegOrNoContainerStopsBeforeTheShow) {
  const fs::path folder = showtest::MakeShowFolder("video-errors");
  const fs::path empty = folder / "no-programs";
  fs::create_directories(empty);
  const std::vector<std::string> argv{std::string(ZEB_BINARY_DIR) + "/zebcapture", "--dir", folder.string(),
                                      "--video", (folder / "show.mkv").string()};
  // Only the search for ffmpeg is affected by the empty folder as PATH, since zebcapture itself is
  // named by its full path.
  const testsupport::ProgramRun missing = testsupport::RunProgram(argv, {{"PATH", empty.string()}});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("ffmpeg is not installed"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");  // the show never started

  const ShowRun avi = RunCapture(folder, {"--video", (folder / "show.avi").string()});
  EXPECT_EQ(avi.status, 2);
  EXPECT_NE(avi.err.find("must end in .mkv or .mp4"), std::string::npos) << avi.err;
  EXPECT_TRUE(avi.trace.empty());
  EXPECT_FALSE(fs::exists(folder / "show.avi"));
}

TEST_F(CaptureVideoTest, FfmpegFailingEndsTheCaptureWithItsReason) {
  const fs::path folder = showtest::MakeShowFolder("video-fails");
  // ffmpeg cannot create a file in a folder that does not exist. The limit of 300 frames bounds
  // the run if the capture fails to notice, and the trace would then reach 300 and fail the last
  // check.
  const ShowRun run = RunCapture(folder, {"--video", (folder / "no-such-folder" / "show.mkv").string(), "--max-frames", "300"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ffmpeg failed (exit status 1)"), std::string::npos) << run.err;
  EXPECT_LT(run.trace.size(), 300u);  // it stopped when ffmpeg did
}

}  // namespace
