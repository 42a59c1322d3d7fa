// zebart ASSETS_DIR OUT_DIR [-v]: paints the show's default pictures into OUT_DIR as PNGs,
// writes the two 3D scenes as .3ds files, the manifest that zebpack builds the pack from, and
// the show's icon at each size the desktops, Windows and the page ask for (zeb98-icon-SIZE.png,
// and zeb98-icon.png at 64).
// Every picture is a pure function of the sources and fixed seeds: the same bytes every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "art.h"

#ifndef ZEBART_FONT_DIR
#define ZEBART_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace {

// One item of the pack as the manifest names it.
struct ArtItem {
  const char* name;
  const char* file;
  int width, height;  // 0 for scenes
  bool dither;        // off where exact values or crisp text matter
};

// In pack order. The sizes are the items' picture dimensions in the pack.
constexpr ArtItem kItems[] = {
    {"RingCaption", "ring_caption.png", 132, 100, false},
    {"BrowserBackground", "browser_background.png", 320, 200, true},
    {"ClosingTexture", "closing_texture.png", 256, 256, true},
    {"ClosingSceneFile", "closing_scene.3ds", 0, 0, false},
    {"ClosingOverlay", "closing_overlay.png", 320, 200, false},
    {"RingTexture", "ring_texture.png", 256, 256, true},
    {"RingSceneFile", "ring_scene.3ds", 0, 0, false},
    {"BrowserPanel", "browser_panel.png", 180, 200, false},
    {"BrowserText", "browser_text.png", 200, 2720, false},
    {"TitleBackground", "title_background.png", 320, 200, true},
    {"TitleSheet", "title_sheet.png", 320, 200, false},
};
// The scene items' room in the pack.
constexpr size_t kRingSceneRoom = 12999, kClosingSceneRoom = 40552;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ArtError{"cannot read " + path.string()};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ArtError{"cannot write " + path.string()};
}

const ArtItem& Item(const std::string& name) {
  for (const ArtItem& it : kItems)
    if (name == it.name) return it;
  throw ArtError{"no item " + name};
}

void SavePicture(const std::filesystem::path& out, const char* name, const Image& im) {
  const ArtItem& it = Item(name);
  if (im.width != it.width || im.height != it.height)
    throw ArtError{std::string(name) + ": painted " + std::to_string(im.width) + "x" + std::to_string(im.height) +
                   ", the pack needs " + std::to_string(it.width) + "x" + std::to_string(it.height)};
  const std::string err = WritePng(im, (out / it.file).string());
  if (!err.empty()) throw ArtError{err};
}

void SaveScene(const std::filesystem::path& out, const char* name, const std::vector<uint8_t>& bytes, size_t room) {
  if (bytes.size() > room)
    throw ArtError{std::string(name) + ": " + std::to_string(bytes.size()) + " bytes, the pack has room for " +
                   std::to_string(room)};
  WriteBytes(out / Item(name).file, bytes);
}

void WriteManifest(const std::filesystem::path& out) {
  std::string text = "# The show's data pack, as painted by zebart. Build with: zebpack build pack.manifest -o pelsark.\n";
  for (const ArtItem& it : kItems) {
    text += std::string(it.name) + " = " + it.file + "\n";
    if (it.width > 0 && !it.dither) text += std::string(it.name) + ".dither = off\n";
  }
  WriteBytes(out / "pack.manifest", std::vector<uint8_t>(text.begin(), text.end()));
}

void WriteIcon(const Image& icon, const std::filesystem::path& file) {
  const std::string err = WritePng(icon, file.string());
  if (!err.empty()) throw ArtError{err};
}

void Run(const std::filesystem::path& assets, const std::filesystem::path& out, ArtContext& ctx) {
  const Invitation inv = ParseInvitation(ReadText(assets / "invitation.txt"));
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) throw ArtError{"cannot create " + out.string() + ": " + ec.message()};
  SavePicture(out, "TitleBackground", PaintTitleBackground());
  SavePicture(out, "TitleSheet", PaintTitleSheet(ctx));
  SavePicture(out, "BrowserBackground", PaintBrowserBackground());
  SavePicture(out, "BrowserPanel", PaintBrowserPanel(ctx, inv));
  SavePicture(out, "BrowserText", PaintBrowserText(ctx, inv));
  SavePicture(out, "RingCaption", PaintRingCaption(ctx));
  SavePicture(out, "ClosingOverlay", PaintClosingOverlay(ctx));
  SavePicture(out, "RingTexture", PaintRingTexture());
  SavePicture(out, "ClosingTexture", PaintClosingTexture());
  SaveScene(out, "RingSceneFile", BuildRingScene(), kRingSceneRoom);
  SaveScene(out, "ClosingSceneFile", BuildClosingScene(), kClosingSceneRoom);
  WriteManifest(out);
  for (const int size : kIconSizes) {
    const Image icon = PaintIcon(ctx, size);
    WriteIcon(icon, out / ("zeb98-icon-" + std::to_string(size) + ".png"));
    if (size == 64) WriteIcon(icon, out / "zeb98-icon.png");  // the name the packages have always installed
  }
}

}  // namespace

Font LoadFont(ArtContext& ctx, const std::string& file, int pixelSize) {
  Font f;
  const std::string err = OpenFont(ctx.library, ctx.fontDir + "/" + file, pixelSize, f);
  if (!err.empty()) throw ArtError{err};
  return f;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "-v")) {
    std::fprintf(stderr, "usage: zebart ASSETS_DIR OUT_DIR [-v]\n");
    return 2;
  }
  ArtContext ctx;
  ctx.fontDir = ZEBART_FONT_DIR;
  ctx.verbose = argc == 4;
  const std::string err = OpenFontLibrary(ctx.library);
  if (!err.empty()) {
    std::fprintf(stderr, "zebart: %s\n", err.c_str());
    return 1;
  }
  int status = 0;
  try {
    Run(argv[1], argv[2], ctx);
  } catch (const ArtError& e) {
    std::fprintf(stderr, "zebart: %s\n", e.message.c_str());
    status = 1;
  }
  CloseFontLibrary(ctx.library);
  return status;
}
