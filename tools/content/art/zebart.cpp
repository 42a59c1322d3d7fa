// zebart OUT_DIR: paints the show's icon at each size the desktops, Windows and the page ask
// for (zeb98-icon-SIZE.png, and zeb98-icon.png at 64) into OUT_DIR. The pack's pictures are
// painted by zebpack make, from the words of assets/zeb98.invitation, with the same painters.
// Every picture is a pure function of the fonts and fixed seeds: the same bytes every run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "art.h"

#ifndef ZEBART_FONT_DIR
#define ZEBART_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace {

void WriteIcon(const Image& icon, const std::filesystem::path& file) {
  const std::string err = WritePng(icon, file.string());
  if (!err.empty()) throw ArtError{err};
}

void Run(const std::filesystem::path& out, ArtContext& ctx) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) throw ArtError{"cannot create " + out.string() + ": " + ec.message()};
  for (const int size : kIconSizes) {
    const Image icon = PaintIcon(ctx, size);
    WriteIcon(icon, out / ("zeb98-icon-" + std::to_string(size) + ".png"));
    if (size == 64) WriteIcon(icon, out / "zeb98-icon.png");  // the name the packages have always installed
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zebart OUT_DIR\n");
    return 2;
  }
  ArtContext ctx;
  ctx.fontDir = ZEBART_FONT_DIR;
  const std::string err = OpenFontLibrary(ctx.library);
  if (!err.empty()) {
    std::fprintf(stderr, "zebart: %s\n", err.c_str());
    return 1;
  }
  int status = 0;
  try {
    Run(argv[1], ctx);
  } catch (const ArtError& e) {
    std::fprintf(stderr, "zebart: %s\n", e.message.c_str());
    status = 1;
  }
  CloseFontLibrary(ctx.library);
  return status;
}
