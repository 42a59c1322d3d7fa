// The show's painters, run as zebpack make paints the default content from
// assets/zeb98.invitation (the painted files kept) and as zebart paints the icon: the pictures'
// sizes and layout as the show reads them, the title sheet's shadow mask, the invitation's
// section rows, the scenes' chunk structure, the failure messages, and byte-for-byte
// repeatability.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

const std::string kZebart = ZEB_BINARY_DIR "/tools/content/art/zebart";
const std::string kZebpack = ZEB_BINARY_DIR "/zebpack";
const std::string kDescription = ZEB_SOURCE_DIR "/assets/zeb98.invitation";

struct RunResult {
  int status = -1;
  std::string output;
};

fs::path MakeTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "zebart_test_XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const char* made = mkdtemp(buf.data());
  if (!made) return {};
  return fs::path(made);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pack of `description` made into out/pelsark., its painted files kept in out, and the
// icon painted there; the first failure's status and output.
RunResult RunPainters(const fs::path& description, const fs::path& out) {
  RunResult r;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kZebpack, "make", description.string(), "-o", (out / "pelsark.").string(), "--keep",
                                 out.string()},
        std::vector<std::string>{kZebart, out.string()}}) {
    const testsupport::ProgramRun run = testsupport::RunProgram(argv);
    r.status = run.status;
    r.output = run.out + run.err;
    if (r.status != 0) break;
  }
  return r;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // 5-bit channel as the show sees it after the pack's palette conversion (value >> 3).
  int C5(int x, int y, int channel) const {
    return rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(channel)] >> 3;
  }
  int Sum(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return rgb[i] + rgb[i + 1] + rgb[i + 2];
  }
  bool Black(int x, int y) const { return C5(x, y, 0) == 0 && C5(x, y, 1) == 0 && C5(x, y, 2) == 0; }
};

Picture ReadPng(const fs::path& path) {
  testsupport::RgbPicture read = testsupport::ReadRgbPng(path.string());
  return Picture{read.width, read.height, std::move(read.rgb)};
}

// One zebart run shared by the suite (the program is deterministic; a second run is compared
// with it in its own test).
class ZebartOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    result_ = RunPainters(kDescription, dir_ / "out");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void SetUp() override { ASSERT_EQ(result_.status, 0) << result_.output; }
  static fs::path Out(const std::string& file) { return dir_ / "out" / file; }
  static fs::path dir_;
  static RunResult result_;
};
fs::path ZebartOutput::dir_;
RunResult ZebartOutput::result_;

// The pack items' picture sizes, written down from the pack's item table.
struct PictureCase {
  const char* item;
  int width, height;
};
constexpr PictureCase kPictures[] = {
    {"RingCaption", 132, 100},    {"BrowserBackground", 320, 200}, {"ClosingTexture", 256, 256},
    {"ClosingOverlay", 320, 200}, {"RingTexture", 256, 256},       {"BrowserPanel", 180, 200},
    {"BrowserText", 200, 2720},   {"TitleBackground", 320, 200},   {"TitleSheet", 320, 200},
};
constexpr const char* kScenes[] = {"ClosingSceneFile", "RingSceneFile"};

// Manifest lines "Name = file" and "Name.option = value".
std::map<std::string, std::string> ReadManifest(const fs::path& path) {
  std::map<std::string, std::string> m;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    m[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return m;
}

Picture ReadItem(const fs::path& dir, const std::string& item) {
  const auto manifest = ReadManifest(dir / "pack.manifest");
  const auto it = manifest.find(item);
  if (it == manifest.end()) return {};
  return ReadPng(dir / it->second);
}

// The show's icon at every size: the chrome lettering standing out of the dark sky behind it
// (bright pixels in both halves, "ZEB" and "'98"), painted at each size rather than scaled; the
// unsized name is the 64 one, as the menu's folder in the icon theme says.
TEST_F(ZebartOutput, IconIsTheLogoAtEverySize) {
  for (const int size : {16, 32, 48, 64, 128, 180, 192, 256, 512}) {
    const Picture icon = ReadPng(Out("zeb98-icon-" + std::to_string(size) + ".png"));
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    const int half = size / 2;
    for (const int top : {0, half}) {
      int bright = 0;
      for (int y = top; y < top + half; ++y)
        for (int x = 0; x < size; ++x) bright += icon.Sum(x, y) > 3 * 160;
      // At 16 pixels the letters are a few pixels each: one bright pixel a half is the logo there.
      EXPECT_GT(bright, size >= 32 ? size * size / 100 : 0) << size << " px, rows " << top << " to " << top + half - 1;
    }
  }
  EXPECT_TRUE(ReadFile(Out("zeb98-icon.png")) == ReadFile(Out("zeb98-icon-64.png")));
}

TEST_F(ZebartOutput, ManifestNamesEveryItemWithExactPicturesUndithered) {
  const auto m = ReadManifest(Out("pack.manifest"));
  for (const PictureCase& c : kPictures) {
    ASSERT_TRUE(m.count(c.item)) << c.item;
    EXPECT_TRUE(fs::exists(Out(m.at(c.item)))) << c.item;
  }
  for (const char* s : kScenes) {
    ASSERT_TRUE(m.count(s)) << s;
    EXPECT_TRUE(fs::exists(Out(m.at(s)))) << s;
  }
  // The sheet's mask values and the text must reach the pack unchanged.
  EXPECT_EQ(m.count("TitleSheet.dither") ? m.at("TitleSheet.dither") : "", "off");
  EXPECT_EQ(m.count("BrowserText.dither") ? m.at("BrowserText.dither") : "", "off");
  int items = 0;
  for (const auto& kv : m) items += kv.first.find('.') == std::string::npos;
  EXPECT_EQ(items, 11);
}

TEST_F(ZebartOutput, EveryPictureHasItsItemsDimensions) {
  for (const PictureCase& c : kPictures) {
    const Picture p = ReadItem(dir_ / "out", c.item);
    EXPECT_EQ(p.width, c.width) << c.item;
    EXPECT_EQ(p.height, c.height) << c.item;
  }
}

TEST_F(ZebartOutput, AdditivePicturesAreBlackWhereTheShowDoesNotShowThem) {
  // The caption shows its top 90 rows; the overlay only rows 30..109 and 155..189.
  const Picture cap = ReadItem(dir_ / "out", "RingCaption");
  ASSERT_EQ(cap.height, 100);
  for (int y = 90; y < 100; ++y)
    for (int x = 0; x < cap.width; ++x) ASSERT_TRUE(cap.Black(x, y)) << x << "," << y;
  const Picture ov = ReadItem(dir_ / "out", "ClosingOverlay");
  ASSERT_EQ(ov.height, 200);
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    const bool shown = (y >= 30 && y <= 109) || (y >= 155 && y <= 189);
    for (int x = 0; x < 320; ++x) {
      if (!shown) {
        ASSERT_TRUE(ov.Black(x, y)) << x << "," << y;
      }
      if (shown && !ov.Black(x, y)) ++lit;
    }
  }
  EXPECT_GT(lit, 2000);
  // The panel's own content stays left of the text window (x 110 on).
  const Picture panel = ReadItem(dir_ / "out", "BrowserPanel");
  ASSERT_EQ(panel.width, 180);
  for (int y = 0; y < 200; ++y)
    for (int x = 110; x < 180; ++x) ASSERT_TRUE(panel.Black(x, y)) << x << "," << y;
}

// Title sheet geometry: logo in rows 0..70, columns 0..209; mask in rows 73..163, columns
// 0..229; a logo pixel (lx, ly) shows at screen (45 + lx, 55 + ly) and a mask pixel (sx, sy)
// of the region at screen (35 + sx, 47 + sy), so its shadow with drop (5, 6) is mask pixel
// (lx + 15, ly + 14).
constexpr int kMaskTop = 73, kMaskW = 230, kMaskH = 91, kLogoW = 210, kLogoH = 71;
constexpr int kToMaskX = 45 - 35 + 5, kToMaskY = 55 - 47 + 6;

TEST_F(ZebartOutput, TitleSheetHoldsOnlyTheLogoAndTheMask) {
  const Picture s = ReadItem(dir_ / "out", "TitleSheet");
  ASSERT_EQ(s.width, 320);
  int bright = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool logo = y < kLogoH && x < kLogoW;
      const bool mask = y >= kMaskTop && y < kMaskTop + kMaskH && x < kMaskW;
      if (!logo && !mask) {
        ASSERT_TRUE(s.Black(x, y)) << x << "," << y;
      }
      if (logo && s.Sum(x, y) >= 480) ++bright;
      // Red and green of the mask are not read; keep them dark so nothing else reads them.
      if (mask) {
        ASSERT_LE(s.C5(x, y, 2), 30) << x << "," << y;
      }
    }
  }
  EXPECT_GT(bright, 500) << "the logo has hardly any bright chrome";
}

TEST_F(ZebartOutput, ShadowMaskIsNeutralAwayFromTheLogoAndDarkUnderIt) {
  const Picture s = ReadItem(dir_ / "out", "TitleSheet");
  ASSERT_EQ(s.width, 320);
  // Where the logo has any ink near the pixel that would cast onto a mask pixel, the mask may
  // darken; the blur reaches at most a few pixels, so beyond 8 it must be exactly 30.
  constexpr int kReach = 8;
  long neutral = 0;
  for (int sy = 0; sy < kMaskH; ++sy) {
    for (int sx = 0; sx < kMaskW; ++sx) {
      bool nearInk = false;
      for (int dy = -kReach; dy <= kReach && !nearInk; ++dy)
        for (int dx = -kReach; dx <= kReach && !nearInk; ++dx) {
          const int lx = sx - kToMaskX + dx, ly = sy - kToMaskY + dy;
          if (lx >= 0 && ly >= 0 && lx < kLogoW && ly < kLogoH && !s.Black(lx, ly)) nearInk = true;
        }
      if (!nearInk) {
        ASSERT_EQ(s.C5(sx, kMaskTop + sy, 2), 30) << "mask pixel " << sx << "," << sy;
        ++neutral;
      }
    }
  }
  EXPECT_GT(neutral, kMaskW * kMaskH / 4);
  // Every bright chrome pixel's shadow lands on a clearly darkened mask pixel.
  int checked = 0;
  for (int ly = 0; ly < kLogoH; ++ly)
    for (int lx = 0; lx < kLogoW; ++lx) {
      if (s.Sum(lx, ly) < 480) continue;
      ++checked;
      const int m = s.C5(lx + kToMaskX, kMaskTop + ly + kToMaskY, 2);
      ASSERT_LE(m, 26) << "logo pixel " << lx << "," << ly;
    }
  ASSERT_GT(checked, 0);
  for (int sy = 0; sy < kMaskH; ++sy)
    for (int sx = 0; sx < kMaskW; ++sx) {
      const int dark = 30 - s.C5(sx, kMaskTop + sy, 2);
      ASSERT_GE(dark, 0);
      ASSERT_LE(dark, 20) << "mask darker than a soft shadow at " << sx << "," << sy;
    }
  // The shadow as a whole is the logo moved by the drop offset: of all offsets near it, the
  // one that best lines the logo's lit pixels up with the darkening is that offset.
  auto dark = [&](int sx, int sy) {
    if (sx < 0 || sy < 0 || sx >= kMaskW || sy >= kMaskH) return 0;
    return 30 - s.C5(sx, kMaskTop + sy, 2);
  };
  long best = -1;
  int bestX = 0, bestY = 0;
  for (int dy = kToMaskY - 8; dy <= kToMaskY + 8; ++dy)
    for (int dx = kToMaskX - 8; dx <= kToMaskX + 8; ++dx) {
      long score = 0;
      for (int ly = 0; ly < kLogoH; ++ly)
        for (int lx = 0; lx < kLogoW; ++lx)
          if (s.Sum(lx, ly) >= 240) score += dark(lx + dx, ly + dy);
      if (score > best) {
        best = score;
        bestX = dx;
        bestY = dy;
      }
    }
  EXPECT_NEAR(bestX, kToMaskX, 1);
  EXPECT_NEAR(bestY, kToMaskY, 1);
}

// The rows the browser's F1..F8 keys jump to.
constexpr int kSectionRows[] = {5, 218, 738, 1170, 1362, 1582, 1888, 2517};

TEST_F(ZebartOutput, EachSectionHeadingStartsAtItsKeysRow) {
  const Picture t = ReadItem(dir_ / "out", "BrowserText");
  ASSERT_EQ(t.height, 2720);
  auto rowBlank = [&](int y) {
    for (int x = 0; x < t.width; ++x)
      if (!t.Black(x, y)) return false;
    return true;
  };
  for (int start : kSectionRows) {
    for (int y = start - 3; y < start; ++y) EXPECT_TRUE(rowBlank(y)) << "row " << y << " above the section at " << start;
    bool text = false;
    for (int y = start; y < start + 3; ++y) text = text || !rowBlank(y);
    EXPECT_TRUE(text) << "nothing drawn at the top of the section at " << start;
    // A heading is more than a stray pixel: its first rows are lit across much of the column.
    int lit = 0;
    for (int x = 0; x < t.width; ++x) lit += !t.Black(x, start + 1);
    EXPECT_GT(lit, t.width / 2) << "section at " << start;
  }
  // The text is light on black: most of the column stays black.
  long black = 0;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) black += t.Black(x, y);
  EXPECT_GT(black, static_cast<long>(t.width) * t.height / 2);
}

// A walk over a 3DS file by chunk lengths, checking what the show's reader relies on.
struct SceneWalk {
  std::string error;
  int objects = 0, cameras = 0, objectNodes = 0, cameraNodes = 0, targetNodes = 0;
  int posTracks = 0, rotTracks = 0, fovTracks = 0, rollTracks = 0;
  std::vector<std::string> meshNames, nodeNames;
  std::string cameraName;
};

uint32_t U16(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8; }
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

bool ReadName(const std::string& b, size_t& at, size_t end, std::string& out) {
  out.clear();
  while (at < end && b[at] != '\0') out += b[at++];
  if (at >= end || out.size() > 31) return false;
  ++at;
  return true;
}

// Parses one track's keys; the track must end exactly at its chunk's end.
bool WalkTrack(const std::string& b, size_t at, size_t end, int valueFloats) {
  if (at + 14 > end) return false;
  const uint32_t keys = U32(b, at + 10) & 0xFFFFu;
  at += 14;
  for (uint32_t k = 0; k < keys; ++k) {
    if (at + 6 > end) return false;
    const uint32_t flags = U16(b, at + 4);
    at += 6;
    for (int bit = 0; bit < 16; ++bit)
      if (flags & (1u << bit)) at += 4;
    at += static_cast<size_t>(valueFloats) * 4;
    if (at > end) return false;
  }
  return keys > 0 && at == end;
}

SceneWalk Walk3ds(const std::string& b) {
  SceneWalk w;
  if (b.size() < 6 || U16(b, 0) != 0x4D4D) {
    w.error = "no 4D4Dh main chunk";
    return w;
  }
  size_t at = 6;
  int nodeKind = 0;
  std::string meshName, nodeName;
  uint32_t meshPoints = 0;
  while (at + 6 < b.size()) {
    const uint32_t id = U16(b, at), len = U32(b, at + 2);
    const size_t end = at + len;
    if (len < 6 || end > b.size()) {
      w.error = "chunk " + std::to_string(id) + " runs past the file";
      return w;
    }
    size_t p = at + 6;
    switch (id) {
      case 0x3D3D: case 0xB000: case 0x4100: at = p; continue;  // entered
      case 0xB002: case 0xB003: case 0xB004: nodeKind = static_cast<int>(id); at = p; continue;
      case 0x4000:
        if (!ReadName(b, p, end, meshName)) w.error = "bad object name";
        at = p;
        continue;
      case 0x4700:
        ++w.cameras;
        w.cameraName = meshName;
        break;
      case 0x4110: {
        meshPoints = U16(b, p);
        if (p + 2 + 12 * static_cast<size_t>(meshPoints) != end) w.error = "point list size";
        ++w.objects;
        w.meshNames.push_back(meshName);
        break;
      }
      case 0x4140:
        if (U16(b, p) != meshPoints || p + 2 + 8 * static_cast<size_t>(meshPoints) != end) w.error = "mapping size";
        break;
      case 0x4120: {
        const uint32_t faces = U16(b, p);
        p += 2;
        if (p + 8 * static_cast<size_t>(faces) > end) {
          w.error = "face list size";
          break;
        }
        for (uint32_t f = 0; f < faces; ++f, p += 8)
          for (int k = 0; k < 3; ++k)
            if (U16(b, p + 2 * static_cast<size_t>(k)) >= meshPoints) w.error = "face vertex out of range";
        at = p;  // the material groups follow inside the face list
        continue;
      }
      case 0x4130: {
        std::string mat;
        if (!ReadName(b, p, end, mat) || mat.size() < 7 || mat[6] < '0' || mat[6] > '9') w.error = "material name " + mat;
        break;
      }
      case 0xB010:
        if (!ReadName(b, p, end, nodeName)) w.error = "bad node name";
        if (nodeKind == 0xB002) {
          ++w.objectNodes;
          w.nodeNames.push_back(nodeName);
        }
        if (nodeKind == 0xB003) ++w.cameraNodes;
        if (nodeKind == 0xB004) ++w.targetNodes;
        if ((nodeKind == 0xB003 || nodeKind == 0xB004) && nodeName != w.cameraName) w.error = "camera node " + nodeName;
        break;
      case 0xB020: w.posTracks += WalkTrack(b, p, end, 3) ? 1 : (w.error = "position track", 0); break;
      case 0xB021: w.rotTracks += WalkTrack(b, p, end, 4) ? 1 : (w.error = "rotation track", 0); break;
      case 0xB023: w.fovTracks += WalkTrack(b, p, end, 1) ? 1 : (w.error = "fov track", 0); break;
      case 0xB024: w.rollTracks += WalkTrack(b, p, end, 1) ? 1 : (w.error = "roll track", 0); break;
      default: break;
    }
    at = end;
  }
  if (at != b.size() && w.error.empty()) w.error = "trailing bytes after the last chunk";
  return w;
}

TEST_F(ZebartOutput, ScenesAreSmallWellFormed3dsFilesWithCameraAndTracks) {
  const auto m = ReadManifest(Out("pack.manifest"));
  const struct {
    const char* item;
    size_t room;
  } cases[] = {{"RingSceneFile", 12999}, {"ClosingSceneFile", 40552}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m.count(c.item));
    const std::string bytes = ReadFile(Out(m.at(c.item)));
    EXPECT_LE(bytes.size(), c.room) << c.item;
    EXPECT_EQ(U32(bytes, 2), bytes.size()) << c.item << ": main chunk length";
    const SceneWalk w = Walk3ds(bytes);
    EXPECT_EQ(w.error, "") << c.item;
    EXPECT_EQ(w.cameras, 1) << c.item;
    EXPECT_GE(w.objects, 1) << c.item;
    EXPECT_EQ(w.cameraNodes, 1) << c.item;
    EXPECT_EQ(w.targetNodes, 1) << c.item;
    // Every mesh has a node of its name carrying a position and a rotation track.
    EXPECT_EQ(w.nodeNames, w.meshNames) << c.item;
    EXPECT_EQ(w.rotTracks, w.objects) << c.item;
    EXPECT_GE(w.posTracks, w.objects + 2) << c.item;  // objects, camera, target
    EXPECT_EQ(w.rollTracks, 1) << c.item;
  }
}

TEST(Zebart, SameBytesEveryRun) {
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const RunResult a = RunPainters(kDescription, dir / "a");
  const RunResult b = RunPainters(kDescription, dir / "b");
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_EQ(b.status, 0) << b.output;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir / "a")) {
    ++files;
    const fs::path other = dir / "b" / e.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    EXPECT_TRUE(ReadFile(e.path()) == ReadFile(other)) << e.path().filename();
  }
  EXPECT_EQ(files, 23);  // the pack, nine pictures, two scenes, the manifest and the icon (64, and nine sizes)
  fs::remove_all(dir);
}

}  // namespace
