// zebpack: the data pack's builder and inspector.
//   zebpack make DESCRIPTION -o FILE [--fonts DIR] [--keep DIR] [-v]
//                                     an invitation's pack from its description file: its words
//                                     painted in the show's look, its own files taken
//   zebpack build MANIFEST -o FILE    make the pack from pictures and scene files
//   zebpack list FILE                 the eleven items (and the closing item) and whether each is
//                                     fit for the show
//   zebpack extract FILE DIR          every item as its own file, pictures also as PNG, with the
//                                     manifest and a description that make the pack again
//   zebpack decode FILE.bmp OUT.png   one picture decoded as the show's loader decodes it
//   zebpack scene FILE [--item N] [--at FRAME[,FRAME...]]
//                                     a scene as the show's reader reads it, as JSON
//   zebpack music FILE.xm             when the show's timeline changes with that module
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/console.h"
#include "zebpack.h"

namespace {

constexpr const char* kUsage =
    "usage: zebpack make DESCRIPTION -o FILE [--fonts DIR] [--keep DIR] [-v]\n"
    "       zebpack build MANIFEST -o FILE | list FILE | extract FILE DIR | decode FILE.bmp OUT.png\n"
    "       zebpack scene FILE [--item N] [--at FRAME[,FRAME...]]\n"
    "       zebpack music FILE.xm\n"
    "       zebpack --version | --help\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Make(int argc, char** argv) {
  std::string description, output;
  MakeOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc && output.empty()) {
      output = argv[++i];
    } else if (arg == "--fonts" && i + 1 < argc && options.fonts.empty()) {
      options.fonts = argv[++i];
    } else if (arg == "--keep" && i + 1 < argc && options.keep.empty()) {
      options.keep = argv[++i];
    } else if (arg == "-v" && !options.verbose) {
      options.verbose = true;
    } else if (description.empty() && !arg.empty() && arg[0] != '-') {
      description = arg;
    } else {
      return Usage();
    }
  }
  if (description.empty() || output.empty()) return Usage();
  return MakeCommand(description, output, options);
}

int Build(int argc, char** argv) {
  std::string manifest, output;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && output.empty()) {
      output = argv[++i];
    } else if (manifest.empty() && argv[i][0] != '-') {
      manifest = argv[i];
    } else {
      return Usage();
    }
  }
  if (manifest.empty() || output.empty()) return Usage();
  return BuildCommand(manifest, output);
}

// A whole decimal 32-bit integer, or false.
bool ParseInt32(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ParseFrames(const std::string& list, std::vector<int32_t>& frames) {
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = list.find(',', from);
    int32_t frame;
    if (!ParseInt32(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from), frame))
      return false;
    frames.push_back(frame);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

int Scene(int argc, char** argv) {
  std::string file;
  int32_t item = 0;
  std::vector<int32_t> frames;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--item" && i + 1 < argc && item == 0) {
      if (!ParseInt32(argv[++i], item) || item < 1) return Usage();
    } else if (arg == "--at" && i + 1 < argc && frames.empty()) {
      if (!ParseFrames(argv[++i], frames)) return Usage();
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  if (frames.empty()) frames.push_back(0);
  return SceneCommand(file, item, frames);
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if ((command == "--help" || command == "-h") && argc == 2) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "make") return Make(argc, argv);
  if (command == "build") return Build(argc, argv);
  if (command == "list" && argc == 3) return ListCommand(argv[2]);
  if (command == "extract" && argc == 4) return ExtractCommand(argv[2], argv[3]);
  if (command == "decode" && argc == 4) return DecodeCommand(argv[2], argv[3]);
  if (command == "scene") return Scene(argc, argv);
  if (command == "music" && argc == 3) return MusicCommand(argv[2]);
  if (command == "--version" && argc == 2) {
    // The release's version, the CMake project's (CMakeLists.txt).
    std::printf("zebpack %s\n", ZEB_VERSION);
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareConsole();
  try {
    return Run(argc, argv);
  } catch (const ToolError& error) {
    std::fprintf(stderr, "zebpack: %s\n", error.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zebpack: %s\n", error.what());
    return 1;
  }
}
