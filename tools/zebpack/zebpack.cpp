// zebpack: the data pack's builder and inspector.
//   zebpack build MANIFEST -o FILE    make the pack from pictures and scene files
//   zebpack list FILE                 the eleven items and whether each is fit for the show
//   zebpack extract FILE DIR          every item as its own file, pictures also as PNG
//   zebpack decode FILE.bmp OUT.png   one picture decoded as the show's loader decodes it
#include <cstdio>
#include <cstring>
#include <string>

#include "zebpack.h"

namespace {

constexpr const char* kUsage =
    "usage: zebpack build MANIFEST -o FILE | list FILE | extract FILE DIR | decode FILE.bmp OUT.png\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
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

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "build") return Build(argc, argv);
  if (command == "list" && argc == 3) return ListCommand(argv[2]);
  if (command == "extract" && argc == 4) return ExtractCommand(argv[2], argv[3]);
  if (command == "decode" && argc == 4) return DecodeCommand(argv[2], argv[3]);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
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
