// zebcapture's run: the show in virtual time, driven by a key script, recorded as a trace of
// every frame, chosen frames as PNG files and the sound as a WAV file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/capture.h"
#include "driver/demo.h"
#include "machine/mouse.h"
#include "machine/videocard.h"
#include "music/virtual/sound_virtual.h"

// Turns a command line into one recorded run of the show and an exit status. CaptureMain parses
// the arguments, and RunCapture checks them against the system, fixes the output paths, enters the
// show's folder, starts ffmpeg if a video is wanted, configures the virtual host and the capture,
// and runs the show. While it runs, the frame hooks fill the global Capture and VirtualHost state,
// which FinishRun then turns into files. The order matters: paths must be made absolute before the
// folder changes, and bad input must be found before anything is started.
const char* const kCaptureUsage =
    "usage: zebcapture [--dir DIR] [--fps N] [--keys FILE] [--trace FILE] [--frames DIR]\n"
    "                  [--frame-list LIST] [--wav FILE] [--max-frames N] [--card NAME]\n"
    "                  [--no-mouse] [--video FILE [--scale N | --aspect] [--lossless]]\n"
    "                  [-- ARG...]\n"
    "Runs the show in virtual time in folder DIR, 1/N second of show time per frame (N = 70).\n"
    "  --keys FILE        key script: one 'TIME ACTION ARG' a line, e.g. 'f100 tap Escape';\n"
    "                     TIME f<frame>, t<tick> or s<seconds>; ACTION down, up, tap, mouse\n"
    "                     (ARG: vertical motion), console\n"
    "  --trace FILE       one line per frame: frame, TickCount, order, row, picture FNV-1a\n"
    "  --frames DIR       write DIR/frame-NNNNNN.png for every frame, or those of --frame-list\n"
    "  --frame-list LIST  frames to write, e.g. 0,100,200-300\n"
    "  --wav FILE         the show's sound, 48000 Hz stereo 16-bit\n"
    "  --max-frames N     end the show (as if its window were closed) after N frames\n"
    "  --card NAME        video card: vbe20, vga, vbe12, 565, nodosmem (else ZEB_VIDEO_CARD)\n"
    "  --no-mouse         no mouse driver\n"
    "  --video FILE       a video of the show with its sound through ffmpeg, FILE ending in\n"
    "                     .mkv or .mp4; N from 24 to 240 frames a second; without --keys a\n"
    "                     script that reads each section of the invitation, then goes on\n"
    "  --scale N          each show pixel N x N video pixels, N from 1 to 8 (4)\n"
    "  --aspect           the 4:3 shape of the original screen: 5 x 6 video pixels, 1600 x 1200\n"
    "  --lossless         FFV1 (.mkv) or H.264 at quantiser 0 (.mp4) instead of H.264\n"
    "  -- ARG...          the show's own command line\n"
    "  --version          the release's version\n";

namespace {

constexpr uint64_t kMaxFps = kVirtualSampleRate;  // beyond it a frame would last no audio frame

// Digits only: a sign, a space or an empty text gives nothing. The limit of 18 characters, leading
// zeros included, keeps the value below 10^18, so the sum cannot overflow 64 bits.
std::optional<uint64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "120" builds up as 1, 12, 120.
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// One option that takes a value; the error text when the value is bad, else empty.
std::string TakeValue(CaptureOptions& options, std::string_view name, std::string_view value) {
  // Gives for example: bad value '0' for --fps (a whole number from 1 to 48000).
  const auto bad = [&](const char* what) {
    return "bad value '" + std::string(value) + "' for " + std::string(name) + " (" + what + ")";
  };
  if (name == "--dir") {
    options.dir = value;
  } else if (name == "--fps") {
    const auto fps = ParseCount(value);
    // The message spells the limit out, so it has to change together with kMaxFps.
    if (!fps || *fps == 0 || *fps > kMaxFps) return bad("a whole number from 1 to 48000");
    options.fps = static_cast<uint32_t>(*fps);
  } else if (name == "--keys") {
    options.keysFile = value;
  } else if (name == "--trace") {
    options.traceFile = value;
  } else if (name == "--frames") {
    options.framesDir = value;
  } else if (name == "--frame-list") {
    options.frameList = ParseFrameList(value);
    if (!options.frameList) return bad("frames and ranges such as 0,100,200-300");
  } else if (name == "--wav") {
    options.wavFile = value;
  } else if (name == "--max-frames") {
    // Zero is accepted here, unlike for --fps and --scale.
    options.maxFrames = ParseCount(value);
    if (!options.maxFrames) return bad("a whole number");
  } else if (name == "--card") {
    options.card = value;
  } else if (name == "--video") {
    options.videoFile = value;
  } else if (name == "--scale") {
    const auto scale = ParseCount(value);
    if (!scale || *scale == 0 || *scale > kMaxVideoScale) return bad("a whole number from 1 to 8");
    options.scale = static_cast<int>(*scale);
  } else {
    return "unknown option '" + std::string(name) + "'";
  }
  // Reached by the options stored as plain text; the numeric ones and --frame-list have already
  // refused an empty value with their own hint. An empty --dir is allowed because it means the
  // current folder.
  if (value.empty() && name != "--dir") return bad("empty");
  return {};
}

// Must list the same names as the chain in TakeValue: a name missing here is refused by
// ParseCaptureArgs before TakeValue sees it, and one missing there consumes its value and is then
// reported as unknown.
bool TakesValue(std::string_view name) {
  constexpr const char* kNames[] = {"--dir", "--fps",        "--keys", "--trace",   "--frames", "--frame-list",
                                    "--wav", "--max-frames", "--card", "--video",   "--scale"};
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

// An empty file counts as read and gives an empty text; false means that it could not be opened or
// that reading broke off.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes the
  // buffered rest, so a full disk may show up only in its result.
  return std::fclose(file) == 0 && written;
}

// Paths of the command line name files from where zebcapture was started, not from --dir.
std::string Absolute(const std::string& path) {
  // Empty stands for "not asked for" in the callers and has to stay empty.
  if (path.empty()) return path;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  // If the current folder cannot be determined, the path is used as it was given.
  return error ? path : absolute.string();
}

// Options that only make sense together, or not together; the message, else empty.
std::string CheckCombinations(const CaptureOptions& options) {
  // Checked once the whole command line is read, since the options may come in any order.
  if (options.frameList && options.framesDir.empty()) return "--frame-list needs --frames";
  const bool video = !options.videoFile.empty();
  if (!video && (options.scale || options.aspect || options.lossless))
    return "--scale, --aspect and --lossless need --video";
  if (options.scale && options.aspect) return "--scale and --aspect exclude each other";
  // Only a video narrows the rate; other runs may use any rate up to kMaxFps.
  if (video && (options.fps < kMinVideoFps || options.fps > kMaxVideoFps))
    return "a video takes --fps from 24 to 240";
  return {};
}

// Without a script of its own a video reads the invitation: once the default music has brought
// the browser up (50.7 s), each section for four seconds, then Escape; the closing scene ends
// by itself.
constexpr const char* kDefaultVideoScript =
    "s52 tap F1\ns56 tap F2\ns60 tap F3\ns64 tap F4\ns68 tap F5\ns72 tap F6\ns76 tap F7\ns80 tap F8\n"
    "s84 tap Escape\n";

// Has to run before RunCapture changes folder, because it resolves the video's path. Without
// --scale or --aspect each show pixel becomes 4 x 4, so 320 x 200 gives 1280 x 800.
VideoSettings VideoSettingsOf(const CaptureOptions& options) {
  VideoSettings video;
  video.path = Absolute(options.videoFile);
  video.fps = options.fps;
  video.scaleX = options.aspect ? kAspectScaleX : options.scale.value_or(4);
  video.scaleY = options.aspect ? kAspectScaleY : options.scale.value_or(4);
  video.lossless = options.lossless;
  return video;
}

// How long the show will run, in seconds, when that can be told: the frames asked for, or the
// script's last event (the browser's Escape) followed by the fade-out and the closing scene.
double ExpectedShowSeconds(const CaptureOptions& options, const VirtualHostConfig& config) {
  constexpr double kClosingSeconds = 1200 * 17045.0 / 1193182.0;
  constexpr double kFadeFrames = 31;
  double expected = 0;
  if (!config.events.empty()) {
    // The default script at 70 frames a second: about 84 s to its Escape, 63 / 70 = 0.9 s of
    // fading and 17.1 s of closing scene, roughly 102 s in all.
    expected = ScriptEndSeconds(config.events, options.fps) + (2 * kFadeFrames + 1) / options.fps + kClosingSeconds;
  }
  if (options.maxFrames) {
    const double frames = static_cast<double>(*options.maxFrames) / options.fps;
    // The earlier end wins: 700 frames at 70 a second cap a 102 s script at 10 s. With no script
    // the frame limit alone counts, and with neither the result stays 0, meaning no estimate.
    expected = expected > 0 && expected < frames ? expected : frames;
  }
  return expected;
}

// Everything that can go wrong before the show starts; the message, else empty.
std::string PrepareHost(const CaptureOptions& options, VirtualHostConfig& config, CaptureConfig& record) {
  if (!options.keysFile.empty()) {
    std::string text;
    if (!ReadFile(options.keysFile, text)) {
      return "zebcapture: cannot read key script '" + options.keysFile + "': " + std::strerror(errno);
    }
    KeyScript script = ParseKeyScript(text);
    if (!script.Ok()) {
      // In the form of a compiler's message, so that editors can jump to the line.
      return options.keysFile + ":" + std::to_string(script.errorLine) + ": " + script.error;
    }
    // With neither a key script nor a video the event list stays empty, and the show runs without
    // scripted keys.
    config.events = std::move(script.events);
  } else if (!options.videoFile.empty()) {
    config.events = ParseKeyScript(kDefaultVideoScript).events;
  }
  // --card takes precedence; the environment is consulted only when it is absent.
  if (!options.card.empty()) {
    if (!SelectVideoCard(options.card.c_str()))
      return "zebcapture: unknown video card '" + options.card + "'";
  } else if (!SelectVideoCardFromEnvironment()) {
    const char* name = std::getenv("ZEB_VIDEO_CARD");
    return "zebcapture: unknown video card '" + std::string(name != nullptr ? name : "") +
           "' in ZEB_VIDEO_CARD";
  }
  if (!options.framesDir.empty()) {
    std::error_code error;
    // The return value is no help here, as it is also false when the folder already exists; the
    // error code and the check for a folder decide instead.
    std::filesystem::create_directories(options.framesDir, error);
    if (error || !std::filesystem::is_directory(options.framesDir)) {
      return "zebcapture: cannot make the frames folder '" + options.framesDir + "'";
    }
    // Frames are written after the change to --dir, so the folder just made must be named
    // absolutely.
    record.framesDir = Absolute(options.framesDir);
  }
  config.fps = options.fps;
  record.trace = !options.traceFile.empty();
  record.frameList = options.frameList;
  config.maxFrames = options.maxFrames;
  record.video = !options.videoFile.empty();
  record.keepAudio = !options.wavFile.empty();
  return {};
}

// Tries each output even when an earlier one failed. A failure turns status 0 into 1 but leaves a
// non-zero status from the show as it is: 3 stays 3. Files are written to the absolute paths,
// while messages show the names as the user typed them.
int FinishRun(const CaptureOptions& options, const std::string& tracePath, const std::string& wavPath,
              int status) {
  if (Capture.config.video) {
    ReportProgress(VirtualHost.presentedFrames, VirtualHost.showTimeFrames, true);
    if (FinishVideo() != 0) status = status != 0 ? status : 1;
  }
  if (!tracePath.empty() && !WriteFile(tracePath, Capture.trace)) {
    std::fprintf(stderr, "zebcapture: cannot write the trace '%s'\n", options.traceFile.c_str());
    status = status != 0 ? status : 1;
  }
  // The samples are complete at this point because keepAudio, set whenever a WAV is wanted, stops
  // SendToVideo from dropping them after each frame.
  if (!wavPath.empty() && !WriteWav(wavPath, VirtualRenderedAudio())) {
    std::fprintf(stderr, "zebcapture: cannot write the sound '%s'\n", options.wavFile.c_str());
    status = status != 0 ? status : 1;
  }
  return status;
}

// The show reports its exit status by throwing ProcessEnd, which is caught here so that FinishRun
// can still write the outputs. Another exception, or a plain return from ZebMain, gives 1.
int RunShow(const CaptureOptions& options) {
  std::vector<std::string> args{"zebinvit"};
  args.insert(args.end(), options.showArgs.begin(), options.showArgs.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not grow or change from here until
  // the show ends.
  for (std::string& arg : args) argv.push_back(arg.data());
  // The closing null follows the convention for argv and is not part of the count passed on.
  argv.push_back(nullptr);
  try {
    ZebMain(static_cast<int>(args.size()), argv.data());
  } catch (const ProcessEnd& end) {
    return end.status;
  } catch (const std::exception& error) {
    // Puts the show's own output ahead of the error message.
    std::fflush(stdout);
    std::fprintf(stderr, "zebcapture: the show failed: %s\n", error.what());
  }
  return 1;
}

}  // namespace

// Stops at the first error, leaving its text in the result. A repeated option overwrites the
// earlier value, so the last one counts.
CaptureArgs ParseCaptureArgs(int argc, const char* const* argv) {
  CaptureArgs result;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      // Everything after "--" belongs to the show, even words that look like options here. The
      // combination check below still runs.
      result.options.showArgs.assign(argv + i + 1, argv + argc);
      break;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      (arg == "--version" ? result.version : result.help) = true;
      // Arguments after this one are not looked at, but a bad one before it has already returned
      // its error.
      return result;
    }
    // Flags match only as whole words: "--aspect=1" falls through and is refused as an unknown
    // option.
    bool* flag = arg == "--no-mouse" ? &result.options.noMouse
                 : arg == "--aspect"   ? &result.options.aspect
                 : arg == "--lossless" ? &result.options.lossless
                                       : nullptr;
    if (flag != nullptr) {
      *flag = true;
      continue;
    }
    // Splits at the first equals sign, so "--keys=a=b" gives the value "a=b". Without one, find
    // returns npos and the name is the whole argument.
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    if (!TakesValue(name)) {
      result.error = arg.starts_with("-") ? "unknown option '" + std::string(name) + "'"
                                          : "unexpected argument '" + std::string(arg) + "'";
      return result;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // dashes.
      value = argv[++i];
    } else {
      result.error = "missing value after " + std::string(name);
      return result;
    }
    result.error = TakeValue(result.options, name, value);
    if (!result.error.empty()) return result;
  }
  result.error = CheckCombinations(result.options);
  return result;
}

int RunCapture(const CaptureOptions& options) {
  // The state is global, so a further run in the same process must not inherit the previous one's
  // trace, hooks or video.
  ResetVirtualHost();
  ResetCapture();
  VirtualHostConfig config;
  CaptureConfig record;
  const std::string error = PrepareHost(options, config, record);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // Resolved before chdir below; afterwards a relative name would point into the show's folder.
  const std::string tracePath = Absolute(options.traceFile);
  const std::string wavPath = Absolute(options.wavFile);
  const VideoSettings video = VideoSettingsOf(options);
  if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
    std::fprintf(stderr, "zebcapture: cannot enter the folder '%s': %s\n", options.dir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  // The last step that can refuse the run, so no early return below leaves a started ffmpeg
  // behind.
  if (record.video) {
    std::string videoError;
    if (!StartVideo(video, videoError)) {
      std::fprintf(stderr, "%s\n", videoError.c_str());
      return 2;
    }
    // Has to follow ResetCapture, which clears the progress state.
    StartProgress(ExpectedShowSeconds(options, config));
  }
  if (options.noMouse) SetMousePresent(false);
  ConfigureVirtualHost(config);
  ConfigureCapture(record);
  // A video needs the samples too, but only frame by frame; SendToVideo drops them after use
  // unless a WAV is wanted.
  VirtualKeepAudio(!wavPath.empty() || record.video);
  const int status = RunShow(options);
  return FinishRun(options, tracePath, wavPath, status);
}

// Help and version go to standard output with status 0; a bad command line puts its message and
// the usage on standard error with status 2. Otherwise the status is RunCapture's.
int CaptureMain(int argc, const char* const* argv) {
  const CaptureArgs args = ParseCaptureArgs(argc, argv);
  if (args.help) {
    std::fputs(kCaptureUsage, stdout);
    return 0;
  }
  if (args.version) {
    // The release's version, the CMake project's (CMakeLists.txt).
    std::printf("zebcapture %s\n", ZEB_VERSION);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "zebcapture: %s\n%s", args.error.c_str(), kCaptureUsage);
    return 2;
  }
  return RunCapture(args.options);
}
