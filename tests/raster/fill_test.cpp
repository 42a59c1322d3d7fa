// The textured triangle fillers: which pixels a triangle covers, which texel each pixel takes,
// clipping at the four frame edges, the opaque and additive difference on a one-row lower part,
// the triangles that must draw nothing, the inputs that must not crash or draw garbage, and
// every span kernel against the plain model of tests/support over many random triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/fill.h"
#include "scene3d/scene.h"
#include "show/pixel.h"
#include "show/show.h"
#include "support/reference_fill.h"
#include "video/video.h"

namespace {

constexpr int kPageTexels = 65536;
constexpr int kVertexRecords = kReservedRecords + 16;
constexpr Rgb555 kUntouched = 0x7FFF;

int32_t Fix(double pixels) { return static_cast<int32_t>(std::llround(pixels * 65536.0)); }

// Texel value of page 0: its row in the high byte and its column in the low byte, so a frame
// pixel tells which texel it took.
Rgb555 TexelName(int row, int column) { return static_cast<Rgb555>((row << 8) | column); }
int ColumnOf(Rgb555 p) { return p & 255; }
int RowOf(Rgb555 p) { return p >> 8; }

class FillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.projVertices.assign(kVertexRecords, ProjectedVertex{});
    scene.mapCoords.assign(kVertexRecords, MapCoord{});
    ActivateScene(&scene);
    // Four pages: the pool's three and one behind it, so a page past the pool is a real address.
    pages.assign(4 * kPageTexels, 0);
    for (int r = 0; r < 256; ++r) {
      for (int c = 0; c < 256; ++c) pages[r * 256 + c] = TexelName(r, c);
    }
    for (int p = 1; p < 4; ++p) std::fill_n(pages.begin() + p * kPageTexels, kPageTexels, static_cast<Rgb555>(0x1111 * p));
    TexturePool = ActivePage = pages.data();
    ClearFrame(kUntouched);
  }
  void TearDown() override {
    TexturePool = ActivePage = nullptr;
    ResetScene3D();
    ResetFill();
  }

  static void ClearFrame(Rgb555 value) { std::fill_n(FrameBuffer, kFramePixels, value); }
  // Opaque: page 0 over kUntouched. Additive: page 1 (0x1111 everywhere) over black, which every
  // covered pixel changes.
  void Prepare(bool additive) {
    background = additive ? 0 : kUntouched;
    ActivePage = additive ? pages.data() + kPageTexels : pages.data();
    ClearFrame(background);
  }
  static Rgb555 At(int x, int y) { return FrameBuffer[y * kFrameWidth + x]; }
  static std::vector<Rgb555> Frame() { return std::vector<Rgb555>(FrameBuffer, FrameBuffer + kFramePixels); }

  // Corner i of the triangle in record kReservedRecords + i.
  void Corner(int i, double x, double y, float w = 1.0f, float u = 0.0f, float v = 0.0f) {
    Raw(i, Fix(x), Fix(y), w, u, v);
  }
  void Raw(int i, int32_t x, int32_t y, float w, float u, float v) {
    scene.projVertices[kReservedRecords + i] = {w, x, y};
    scene.mapCoords[kReservedRecords + i] = {u, v, 0.0f};
  }
  static Face Corners(int a = 0, int b = 1, int c = 2) {
    return {(kReservedRecords + a) * kRecordBytes, (kReservedRecords + b) * kRecordBytes,
            (kReservedRecords + c) * kRecordBytes};
  }
  static void Fill(const Face& f, bool additive) { additive ? FillTriangleAdditive(f) : FillTriangleOpaque(f); }

  // Each row's drawn columns as "first-last" (or "" when none), rows first to last.
  std::vector<std::string> Coverage(int first, int last) const {
    std::vector<std::string> rows;
    for (int y = first; y <= last; ++y) {
      int lo = -1, hi = -1, count = 0;
      for (int x = 0; x < kFrameWidth; ++x) {
        if (At(x, y) == background) continue;
        if (lo < 0) lo = x;
        hi = x;
        ++count;
      }
      std::string s = lo < 0 ? "" : std::to_string(lo) + "-" + std::to_string(hi);
      if (count != (lo < 0 ? 0 : hi - lo + 1)) s += " (gaps)";
      rows.push_back(s);
    }
    return rows;
  }
  int CountDrawn() const {
    int n = 0;
    for (int i = 0; i < kFramePixels; ++i) n += FrameBuffer[i] != background;
    return n;
  }

  Scene3D scene;
  std::vector<Rgb555> pages;
  Rgb555 background = kUntouched;
};

using Rows = std::vector<std::string>;

TEST_F(FillTest, TopAndLeftEdgesAreInsideBottomAndRightOutside) {
  for (bool additive : {false, true}) {
    Prepare(additive);
    Corner(0, 0, 0);
    Corner(1, 4, 0);
    Corner(2, 0, 4);
    Fill(Corners(), additive);
    EXPECT_EQ(Coverage(0, 4), (Rows{"0-3", "0-2", "0-1", "0-0", ""})) << "additive " << additive;
    EXPECT_EQ(CountDrawn(), 10);
  }
}

// Which rows and columns a triangle covers, from its corners (pixels).
struct CoverageCase {
  const char* name;
  double x[3], y[3];
  int firstRow, lastRow;
  Rows rows;
};

TEST_F(FillTest, CoverageOfChosenTriangles) {
  const CoverageCase cases[] = {
      {"flat bottom", {0, 0, 8}, {0, 8, 8}, 0, 8, {"", "0-0", "0-1", "0-2", "0-3", "0-4", "0-5", "0-6", ""}},
      {"flat top", {2, 10, 2}, {3, 3, 7}, 3, 7, {"2-9", "2-7", "2-5", "2-3", ""}},
      {"half-pixel corners", {0.5, 6.5, 0.5}, {0.5, 0.5, 6.5}, 0, 7, {"", "1-5", "1-4", "1-3", "1-2", "1-1", "", ""}},
      {"y 10.0 to 10.5 draws row 10", {0, 8, 0}, {10, 10, 10.5}, 9, 11, {"", "0-7", ""}},
      {"y 10.2 to 10.9 draws nothing", {0, 8, 0}, {10.2, 10.2, 10.9}, 9, 11, {"", "", ""}},
      {"all on one row", {0, 8, 20}, {10, 10, 10}, 9, 11, {"", "", ""}},
      {"middle on the long edge", {0, 4, 8}, {0, 4, 8}, 0, 8, {"", "", "", "", "", "", "", "", ""}},
      {"wholly left", {-20, -1, -10}, {0, 5, 10}, 0, 10, Rows(11, "")},
      {"wholly right", {319.5, 330, 325}, {0, 5, 10}, 0, 10, Rows(11, "")},
      {"wholly above", {0, 10, 5}, {-10, -5, 0}, 0, 2, Rows(3, "")},
      {"wholly below", {0, 10, 5}, {199.5, 205, 210}, 197, 199, Rows(3, "")},
  };
  for (const CoverageCase& c : cases) {
    ClearFrame(kUntouched);
    for (int i = 0; i < 3; ++i) Corner(i, c.x[i], c.y[i]);
    FillTriangleOpaque(Corners());
    EXPECT_EQ(Coverage(c.firstRow, c.lastRow), c.rows) << c.name;
    int inside = 0;
    for (const std::string& r : c.rows) {
      if (!r.empty()) inside += std::stoi(r.substr(r.find('-') + 1)) - std::stoi(r) + 1;
    }
    EXPECT_EQ(CountDrawn(), inside) << c.name << ": pixels outside the listed rows";
  }
}

TEST_F(FillTest, CornerOrderDoesNotMatter) {
  const double x[3] = {13.25, 97.5, 40.75}, y[3] = {7.5, 60.125, 133.0};
  const float w[3] = {1.0f, 0.4f, 2.5f}, u[3] = {0, 30000, 9000}, v[3] = {1000, 50000, 64000};
  for (int i = 0; i < 3; ++i) Corner(i, x[i], y[i], w[i], u[i], v[i]);
  FillTriangleOpaque(Corners(0, 1, 2));
  const std::vector<Rgb555> first = Frame();
  const int orders[5][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders) {
    ClearFrame(kUntouched);
    FillTriangleOpaque(Corners(o[0], o[1], o[2]));
    EXPECT_TRUE(Frame() == first) << o[0] << o[1] << o[2];
  }
}

// With W = 1 and u, v = 256 x the pixel position, pixel (x, y) takes texel (row y, column x).
TEST_F(FillTest, AffineMappingTakesTheTexelUnderEachPixel) {
  Corner(0, 0, 0, 1.0f, 0.0f, 0.0f);
  Corner(1, 200, 0, 1.0f, 200 * 256.0f, 0.0f);
  Corner(2, 0, 150, 1.0f, 0.0f, 150 * 256.0f);
  FillTriangleOpaque(Corners());
  for (int y = 0; y < 150; y += 7) {
    for (int x = 0; x < 200 - y * 4 / 3; x += 5) {
      ASSERT_EQ(At(x, y), TexelName(y, x)) << x << "," << y;
    }
  }
}

// Row 0 of (0,0) w 1 u 0, (32,0) w 0.5 u 12288, (0,32): U / W is exact at columns 0, 16 and 32
// (u 0, 4096, 12288) and stepped linearly between, so column 8 takes texel column 8 and column
// 20 takes 4096 + 4 x 512 = 6144, column 24 (the exact perspective value there would be 18).
TEST_F(FillTest, PerspectiveIsExactEverySixteenPixelsAndLinearBetween) {
  Corner(0, 0, 0, 1.0f, 0.0f, 0.0f);
  Corner(1, 32, 0, 0.5f, 12288.0f, 0.0f);
  Corner(2, 0, 32, 1.0f, 0.0f, 0.0f);
  FillTriangleOpaque(Corners());
  EXPECT_EQ(ColumnOf(At(0, 0)), 0);
  EXPECT_EQ(ColumnOf(At(8, 0)), 8);
  EXPECT_EQ(ColumnOf(At(16, 0)), 16);
  EXPECT_EQ(ColumnOf(At(20, 0)), 24);
  EXPECT_EQ(ColumnOf(At(31, 0)), 46);  // 4096 + 15 x 512 = 11776
  EXPECT_EQ(RowOf(At(20, 0)), 0);
}

// An unclipped span starts with the left edge point's own coordinates: with the left edge at
// x = 10.5, column 11 shows texel column 10. Left of column 0 the coordinates are taken
// exactly at column 0.
TEST_F(FillTest, SpanStartsAtTheEdgePointOrExactlyAtColumnZero) {
  Corner(0, 10.5, 0, 1.0f, 10.5f * 256, 0.0f);
  Corner(1, 10.5, 40, 1.0f, 10.5f * 256, 0.0f);
  Corner(2, 90.5, 20, 1.0f, 90.5f * 256, 0.0f);
  FillTriangleOpaque(Corners());
  EXPECT_EQ(ColumnOf(At(11, 20)), 10);
  EXPECT_EQ(ColumnOf(At(50, 20)), 49);

  ClearFrame(kUntouched);
  Corner(0, -5.5, 0, 1.0f, -5.5f * 256, 0.0f);
  Corner(1, -5.5, 40, 1.0f, -5.5f * 256, 0.0f);
  Corner(2, 74.5, 20, 1.0f, 74.5f * 256, 0.0f);
  FillTriangleOpaque(Corners());
  EXPECT_EQ(ColumnOf(At(0, 20)), 0);
  EXPECT_EQ(ColumnOf(At(33, 20)), 33);
}

// The same triangle moved by whole rows or columns: with attributes whose steps are exact, the
// part inside the frame shows the same pixels and texels as the whole triangle would. Both
// sides for the long edge: the triangle and its mirror image.
TEST_F(FillTest, ClippedTrianglesAreCutExactly) {
  struct Shape {
    double x[3];
  };
  for (Shape shape : {Shape{{16, 144, 16}}, Shape{{144, 16, 144}}}) {
    auto draw = [&](double dx, double dy) {
      ClearFrame(kUntouched);
      const double y[3] = {0, 64, 128};
      for (int i = 0; i < 3; ++i) {
        Corner(i, shape.x[i] + dx, y[i] + dy, 1.0f, static_cast<float>(shape.x[i] * 256), static_cast<float>(y[i] * 256));
      }
      FillTriangleOpaque(Corners());
      return Frame();
    };
    const std::vector<Rgb555> whole = draw(100, 40);
    struct Shift {
      int dx, dy;
    };
    for (Shift s : {Shift{100, -24}, Shift{100, -100}, Shift{-40, 40}, Shift{-40, -24}, Shift{260, 40}, Shift{100, 150},
                    Shift{-60, -60}}) {
      const std::vector<Rgb555> cut = draw(s.dx, s.dy);
      int compared = 0;
      for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
          const int wx = x + 100 - s.dx, wy = y + 40 - s.dy;
          const bool inWhole = wx >= 0 && wx < kFrameWidth && wy >= 0 && wy < kFrameHeight;
          const Rgb555 expected = inWhole ? whole[wy * kFrameWidth + wx] : kUntouched;
          ASSERT_EQ(cut[y * kFrameWidth + x], expected)
              << "shape " << shape.x[0] << ", shift " << s.dx << "," << s.dy << " at " << x << "," << y;
          compared += expected != kUntouched;
        }
      }
      EXPECT_GT(compared, 0);
    }
  }
}

TEST_F(FillTest, NothingIsDrawnOutsideTheFrame) {
  // Far past the right and bottom edges: every row stops at column 319, nothing wraps into the
  // next row, and row 199 is the last.
  Corner(0, 250, 150, 1.0f, 0, 0);
  Corner(1, 2000, 160, 1.0f, 65535, 0);
  Corner(2, 260, 900, 1.0f, 0, 65535);
  FillTriangleOpaque(Corners());
  EXPECT_NE(At(319, 199), kUntouched);
  EXPECT_NE(At(319, 160), kUntouched);
  for (int y = 0; y < kFrameHeight; ++y) EXPECT_EQ(At(0, y), kUntouched) << y;
  EXPECT_EQ(Coverage(149, 149), Rows{""});
}

// Lower part one row tall: row 11 of T (0,0), M (40,10.5), B (0,11.5). The short edge steps
// -40 pixels a row; the opaque filler starts it at M.x (40), the additive one half a row on (20).
TEST_F(FillTest, OneRowLowerPartStartsAtTheMiddleCornerOnlyWhenOpaque) {
  struct Case {
    double tx, mx;
    const char* opaque;
    const char* additive;
  };
  for (const Case& c : {Case{0, 40, "0-39", "0-19"}, Case{40, 0, "0-39", "20-39"}}) {
    for (bool additive : {false, true}) {
      Prepare(additive);
      Corner(0, c.tx, 0);
      Corner(1, c.mx, 10.5);
      Corner(2, c.tx, 11.5);
      Fill(Corners(), additive);
      EXPECT_EQ(Coverage(11, 12), (Rows{additive ? c.additive : c.opaque, ""})) << "T.x " << c.tx;
    }
  }
}

TEST_F(FillTest, AdditiveFillerSaturatesEachChannel) {
  ActivePage = pages.data() + kPageTexels;
  std::fill_n(pages.begin() + kPageTexels, kPageTexels, MakeRgb555(20, 5, 31));
  for (Rgb555 under : {MakeRgb555(0, 0, 0), MakeRgb555(20, 20, 20)}) {
    ClearFrame(under);
    Corner(0, 10, 10);
    Corner(1, 50, 10);
    Corner(2, 10, 50);
    FillTriangleAdditive(Corners());
    const Rgb555 expected = under == 0 ? MakeRgb555(20, 5, 31) : MakeRgb555(31, 25, 31);
    EXPECT_EQ(At(10, 10), expected);
    EXPECT_EQ(At(30, 25), expected);
    EXPECT_EQ(At(9, 10), under);
    EXPECT_EQ(At(50, 10), under);
  }
}

TEST_F(FillTest, TextureCoordinatesWrapEvery65536) {
  auto draw = [&](float offset, float span) {
    ClearFrame(kUntouched);
    Corner(0, 0, 0, 1.0f, offset, offset);
    Corner(1, 256, 0, 1.0f, offset + span, offset);
    Corner(2, 0, 100, 1.0f, offset, offset + 25600);
    FillTriangleOpaque(Corners());
    return Frame();
  };
  const std::vector<Rgb555> base = draw(1000, 65535);
  EXPECT_TRUE(draw(1000 + 65536, 65535) == base);
  EXPECT_TRUE(draw(1000 - 65536 * 3, 65535) == base);
  // Twice the span: row 0 runs through the columns twice, wrapping once half-way.
  draw(0, 131070);
  int wraps = 0, where = -1;
  for (int x = 1; x < 256; ++x) {
    if (ColumnOf(At(x, 0)) < ColumnOf(At(x - 1, 0))) {
      ++wraps;
      where = x;
    }
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_NEAR(where, 128, 1);
}

TEST_F(FillTest, PagesOutsideThePoolDrawFromPageZero) {
  Corner(0, 0, 0, 1.0f, 0, 0);
  Corner(1, 10, 0, 1.0f, 2560, 0);
  Corner(2, 0, 10, 1.0f, 0, 2560);
  struct Case {
    Rgb555* page;
    Rgb555 texelAt55;  // texel of pixel (5, 5)
  };
  Rgb555* pool = pages.data();
  const Case cases[] = {
      {pool, TexelName(5, 5)},
      {pool + kPageTexels, 0x1111},
      {pool + 2 * kPageTexels, 0x2222},
      {pool + 3 * kPageTexels, TexelName(5, 5)},  // page 3: past the pool
      {pool + kPageTexels + 100, TexelName(5, 5)},  // not a page's start
      {nullptr, TexelName(5, 5)},
  };
  for (const Case& c : cases) {
    ClearFrame(kUntouched);
    ActivePage = c.page;
    FillTriangleOpaque(Corners());
    EXPECT_EQ(At(4, 4), c.texelAt55 == TexelName(5, 5) ? TexelName(4, 4) : c.texelAt55);
  }
  // No pool at all: nothing to read, nothing drawn.
  ClearFrame(kUntouched);
  TexturePool = ActivePage = nullptr;
  FillTriangleOpaque(Corners());
  EXPECT_EQ(CountDrawn(), 0);
}

TEST_F(FillTest, RecordsThatAreNotThereDrawNothing) {
  Corner(0, 0, 0);
  Corner(1, 50, 0);
  Corner(2, 0, 50);
  const int32_t end = kVertexRecords * kRecordBytes;
  for (Face f : {Face{48, 60, end}, Face{-12, 60, 72}, Face{48, 61, 72}, Face{48, 60, std::numeric_limits<int32_t>::max()}}) {
    FillTriangleOpaque(f);
    FillTriangleAdditive(f);
  }
  EXPECT_EQ(CountDrawn(), 0);
  // The clip scratch records 0 and 1 are read like any other record.
  FillTriangleOpaque(Corners());
  const std::vector<Rgb555> direct = Frame();
  EXPECT_EQ(CountDrawn(), 50 * 51 / 2);
  ClearFrame(kUntouched);
  scene.projVertices[0] = scene.projVertices[kReservedRecords];
  scene.projVertices[1] = scene.projVertices[kReservedRecords + 1];
  FillTriangleOpaque({0, 12, (kReservedRecords + 2) * kRecordBytes});
  EXPECT_TRUE(Frame() == direct);
}

// Corners far outside the 16.16 range of meaningful positions: the walk uses the true
// geometry, so a triangle around the whole frame covers it, and two that share an edge across
// it cover each pixel once between them.
TEST_F(FillTest, HugeCoordinatesCoverWhatTheyEnclose) {
  constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t x[3], y[3];
    int drawn;
  };
  const Case cases[] = {
      {{Fix(-30000), Fix(30000), 0}, {Fix(-30000), Fix(-30000), Fix(30000)}, kFramePixels},
      {{lo, hi, 0}, {lo, lo, hi}, kFramePixels},
      // The two halves of the square on its diagonal y = x: row y holds y and 320 - y pixels.
      {{lo, hi, lo}, {lo, hi, hi}, 199 * 200 / 2},
      {{lo, hi, hi}, {lo, lo, hi}, kFramePixels - 199 * 200 / 2},
      {{Fix(160), Fix(160), hi}, {lo, hi, Fix(100)}, 160 * 200},  // the right half
  };
  for (bool additive : {false, true}) {
    for (const Case& c : cases) {
      Prepare(additive);
      for (int i = 0; i < 3; ++i) Raw(i, c.x[i], c.y[i], 1.0f, 0, 0);
      Fill(Corners(), additive);
      EXPECT_EQ(CountDrawn(), c.drawn) << c.x[0] << "," << c.y[0];
    }
  }
}

// A long edge 32768 times wider than tall (its 16.16 step does not fit 32 bits) and corners
// whose differences do not: both drawn as the model draws them, one row, nothing else.
TEST_F(FillTest, SubRowSliversAndWideStepsStayInTheirRow) {
  struct Case {
    int32_t x[3], y[3];
  };
  const Case cases[] = {
      {{Fix(10), Fix(10.5), Fix(300)}, {Fix(20), Fix(20) + 1, Fix(20)}},
      {{Fix(-20000), Fix(20000), Fix(0)}, {Fix(20) - 3, Fix(20) + 1, Fix(20)}},
      {{Fix(5), Fix(315), Fix(160)}, {Fix(20) - 100, Fix(20) + 100, Fix(20) + 1}},
  };
  for (const Case& c : cases) {
    ClearFrame(kUntouched);
    std::vector<Rgb555> model = Frame();
    ref::FillVertex corners[3];
    for (int i = 0; i < 3; ++i) {
      Raw(i, c.x[i], c.y[i], 1.0f, 0, 0);
      corners[i] = {c.x[i], c.y[i], 1.0f, 0, 0};
    }
    FillTriangleOpaque(Corners());
    ref::FillTriangle(model.data(), pages.data(), corners, false);
    EXPECT_TRUE(Frame() == model);
    for (int y = 0; y < kFrameHeight; ++y) {
      if (y != 20) {
        EXPECT_EQ(Coverage(y, y), Rows{""}) << y;
      }
    }
    EXPECT_GT(CountDrawn(), 0);
  }
}

TEST_F(FillTest, MeaninglessScalesOrCoordinatesDrawNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float w, u;
  };
  for (Case c : {Case{inf, 100}, Case{-inf, 100}, Case{nan, 100}, Case{1, nan}, Case{1, inf}, Case{1e30f, 1e30f}}) {
    for (bool additive : {false, true}) {
      Prepare(additive);
      Corner(0, 0, 0);
      Corner(1, 50, 0, c.w, c.u, 0);
      Corner(2, 0, 50);
      Fill(Corners(), additive);
      EXPECT_EQ(CountDrawn(), 0) << c.w << " " << c.u << " additive " << additive;
    }
  }
  // Scales that reach 0 or go negative across the triangle keep every texel read in the page.
  for (float w : {0.0f, -1.0f, 1e-30f}) {
    Prepare(false);
    Corner(0, 0, 0, w, 5000, 5000);
    Corner(1, 300, 0, 1.0f, 1e9f, 0);
    Corner(2, 0, 199, 2.0f, 0, -1e9f);
    FillTriangleOpaque(Corners());
    EXPECT_GT(CountDrawn(), 0);
  }
}

// Any positions and any float bit patterns (NaN, infinities, subnormals among them): nothing
// is drawn outside the corners' bounding box, whatever the kernel set.
TEST_F(FillTest, ArbitraryRecordsStayInsideTheirBoundingBox) {
  std::mt19937 rng(1998);
  std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<int32_t> near(Fix(-400), Fix(700));
  auto anyFloat = [&](bool sane) {
    return sane ? std::uniform_real_distribution<float>(-3, 3)(rng) : std::bit_cast<float>(static_cast<uint32_t>(rng()));
  };
  for (ComposePath path : {ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2}) {
    if (!SelectFillPath(path)) continue;
    for (int n = 0; n < 1500; ++n) {
      int64_t lo[2] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};
      int64_t hi[2] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
      for (int i = 0; i < 3; ++i) {
        const int32_t x = n % 3 == 0 ? any(rng) : near(rng), y = n % 5 == 0 ? any(rng) : near(rng);
        Raw(i, x, y, anyFloat(n % 2 == 0), anyFloat(n % 4 < 2) * 65536, anyFloat(n % 4 < 2) * 65536);
        lo[0] = std::min<int64_t>(lo[0], x), hi[0] = std::max<int64_t>(hi[0], x);
        lo[1] = std::min<int64_t>(lo[1], y), hi[1] = std::max<int64_t>(hi[1], y);
      }
      const bool additive = (n & 1) != 0;
      Prepare(additive);
      Fill(Corners(), additive);
      for (int p = 0; p < kFramePixels; ++p) {
        if (FrameBuffer[p] == background) continue;
        const int64_t x = (p % kFrameWidth) * int64_t{65536}, y = (p / kFrameWidth) * int64_t{65536};
        ASSERT_TRUE(x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1]) << "triangle " << n << " at " << p;
      }
    }
  }
}

// Every kernel set against the model over random triangles: mostly on and around the frame,
// some slivers and sub-row triangles, perspective scales, coordinates that wrap.
class FillPathTest : public FillTest, public ::testing::WithParamInterface<ComposePath> {};

TEST_P(FillPathTest, AgreesWithTheModelOnRandomTriangles) {
  if (!SelectFillPath(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
  ASSERT_EQ(ActiveFillPath(), GetParam());
  std::mt19937 rng(98);
  std::uniform_real_distribution<double> xs(-150, 470), ys(-120, 320), small(-6, 6), scale(0.05, 8);
  std::uniform_real_distribution<float> coord(-70000, 200000);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<Rgb555> model(kFramePixels);
  for (int i = 0; i < kPageTexels; ++i) pages[i] = static_cast<Rgb555>(rng() & 0x7FFF);
  for (int n = 0; n < 2000; ++n) {
    const int kind = pick(rng);
    ref::FillVertex corners[3];
    double cx = xs(rng), cy = ys(rng);
    for (int i = 0; i < 3; ++i) {
      double x = kind < 6 ? xs(rng) : cx + small(rng), y = kind < 6 ? ys(rng) : cy + small(rng);
      if (kind == 9) y = cy + small(rng) / 20;  // thinner than a row
      corners[i] = {Fix(x), Fix(y), static_cast<float>(kind == 8 ? 1.0 : scale(rng)), coord(rng), coord(rng)};
      Raw(i, corners[i].x, corners[i].y, corners[i].w, corners[i].u, corners[i].v);
    }
    const bool additive = (n & 1) != 0;
    for (int i = 0; i < kFramePixels; ++i) FrameBuffer[i] = static_cast<Rgb555>(rng() & 0x7FFF);
    std::memcpy(model.data(), FrameBuffer, kFrameBytes);
    Fill(Corners(), additive);
    ref::FillTriangle(model.data(), pages.data(), corners, additive);
    for (int p = 0; p < kFramePixels; ++p) {
      ASSERT_EQ(FrameBuffer[p], model[p]) << "triangle " << n << " (kind " << kind << ", additive " << additive
                                           << ") at " << p % kFrameWidth << "," << p / kFrameWidth;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FillPathTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2),
                         [](const ::testing::TestParamInfo<ComposePath>& param) {
                           switch (param.param) {
                             case ComposePath::Sse2:
                               return std::string("Sse2");
                             case ComposePath::Avx2:
                               return std::string("Avx2");
                             default:
                               return std::string("Scalar");
                           }
                         });

}  // namespace
