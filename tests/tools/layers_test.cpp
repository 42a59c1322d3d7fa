// The layer check: the list of layers, the quoted includes of a file, and the walk over a small
// tree with includes that go down, sideways, up, nowhere and out of every layer; zeblayers run
// on such a tree names the wrong include and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layers.h"
#include "support/bmp_fixture.h"
#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

// The comment and the blank line at the top yield no layer, so four lines give two layers. The
// trailing "# below" has to be cut off before the line is split, or its words would turn up in the
// exact comparison of paths. Layers keep the order of their lines, lowest first.
TEST(LayerList, ReadsNamesAndPathsPastCommentsAndBlankLines) {
  const LayerList list = ParseLayers("# the ground first\n\nlow   src/low   # below\nhigh src/high apps\n");
  ASSERT_TRUE(list.ok()) << list.error;
  ASSERT_EQ(list.layers.size(), 2u);
  EXPECT_EQ(list.layers[0].name, "low");
  EXPECT_EQ(list.layers[0].paths, std::vector<std::string>({"src/low"}));
  EXPECT_EQ(list.layers[1].name, "high");
  EXPECT_EQ(list.layers[1].paths, std::vector<std::string>({"src/high", "apps"}));
}

TEST(LayerList, RefusesABadLineAndNamesIt) {
  struct Case {
    const char* text;
    int line;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"low src/low\nlow src/other\n", 2, "'low' is listed twice"},
      {"low src/low\nhigh src/low\n", 2, "'src/low' is listed twice"},
      {"low src/low\nhigh\n", 2, "names no folder or file"},
      {"Low src/low\n", 1, "is not lower-case"},
      {"low ../src\n", 1, "not a plain relative path"},
      {"low /src\n", 1, "not a plain relative path"},
      {"low src/\n", 1, "not a plain relative path"},
      {"low src//low\n", 1, "not a plain relative path"},
      {"# nothing but a comment\n", 1, "names no layer"},
      {"", 1, "names no layer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LayerList list = ParseLayers(c.text);
    EXPECT_FALSE(list.ok());
    EXPECT_EQ(list.errorLine, c.line);
    EXPECT_NE(list.error.find(c.error), std::string::npos) << list.error;
    EXPECT_TRUE(list.layers.empty());
  }
}

// src/mixed/low.h fits both the folder src/mixed (layer 1) and its own entry (layer 0), and the
// longer entry wins. A folder matches only up to a slash, so src/lower is not inside src/low. A
// listed folder is placed itself, but its parent src is not.
TEST(LayerList, PlacesAPathByItsLongestListedFolderOrFile) {
  const LayerList list = ParseLayers("low src/low src/mixed/low.h\nhigh src/mixed apps\n");
  ASSERT_TRUE(list.ok()) << list.error;
  struct Case {
    const char* path;
    // Index into list.layers, or -1 when no entry covers the path.
    int layer;
  };
  const Case cases[] = {
      {"src/low/a.h", 0},       {"src/low/deeper/b.cpp", 0}, {"src/mixed/low.h", 0},  // the file's own entry
      {"src/mixed/high.h", 1},  {"apps/main.cpp", 1},        {"src/mixed", 1},
      {"src/lower/a.h", -1},    // a folder whose name only starts like a listed one
      {"src/low.h", -1},        {"tests/a.cpp", -1},         {"src", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LayerOf(list, c.path), c.layer) << c.path;
}

TEST(LayerIncludes, FindsTheQuotedIncludesWithTheirLines) {
  const std::string source =
      "#pragma once\n"
      "#include \"a.h\"\n"
      "  #  include   \"b/c.h\"  // why\n"
      "#include <vector>\n"
      "// #include \"commented.h\"\n"
      "#define NAME \"not_an_include.h\"\n"
      "#if defined(X)\n"
      "#include \"inside_if.h\"\n"
      "#endif\n";
  const std::vector<QuotedInclude> includes = QuotedIncludes(source);
  ASSERT_EQ(includes.size(), 3u);
  EXPECT_EQ(includes[0].line, 2);
  EXPECT_EQ(includes[0].target, "a.h");
  EXPECT_EQ(includes[1].line, 3);
  EXPECT_EQ(includes[1].target, "b/c.h");
  EXPECT_EQ(includes[2].line, 8);
  EXPECT_EQ(includes[2].target, "inside_if.h");
}

// Rows count from the named heading up to the next one. The title row, the dashes and the "plain"
// row have no backquoted first cell; they are passed over without ending the table, so "high"
// after them is still found.
TEST(LayerNotes, ReadTheFirstCellsOfTheTableUnderTheHeading) {
  const std::string markdown =
      "# Notes\n"
      "| `elsewhere` | not this table |\n"
      "## Layers\n"
      "Some words.\n"
      "| Layer | Folders |\n"
      "|---|---|\n"
      "| `low` | `src/low` |\n"
      "| plain | a row without a name |\n"
      "| `high` | `src/high` |\n"
      "## Folders\n"
      "| `later` | not this table either |\n";
  EXPECT_EQ(DocumentedLayers(markdown, "Layers"), std::vector<std::string>({"low", "high"}));
  EXPECT_TRUE(DocumentedLayers(markdown, "Missing").empty());
}

// A small tree: src/low below src/high below apps; tests/ is not checked.
class LayerTree : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so Write never joins its paths to an
  // empty root_ and writes into the working directory.
  void SetUp() override {
    root_ = MakeTempDirectory("zeb-layers");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }

  // An existing file is replaced, which later tests use to spoil one file of the orderly tree. The
  // stream is a temporary that closes at the end of its statement, so the text is on disk before a
  // check reads it.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }

  // The tree that is in order: down, sideways, beside the file, and from a file-level entry.
  void WriteOrderlyTree() {
    Write("src/low/a.h", "#pragma once\n#include <cstdint>\n");
    // low_part.h lies in the high folder but has its own entry in low, so this include runs
    // sideways and not up.
    Write("src/low/a.cpp", "#include \"low/a.h\"\n#include \"high/low_part.h\"\n");
    Write("src/high/low_part.h", "#pragma once\n");
    // b_internal.h does not exist directly under src; it is found beside the including file.
    Write("src/high/b.h", "#pragma once\n#include \"low/a.h\"\n#include \"b_internal.h\"\n");
    Write("src/high/b_internal.h", "#pragma once\n");
    Write("apps/main.cpp", "#include \"high/b.h\"\n");
    // Both includes would be breaks if tests/ were walked.
    Write("tests/low_test.cpp", "#include \"apps/main.cpp\"\n#include \"nowhere.h\"\n");
    // zeblayers reads this list and the table in docs/architecture.md; the two must name the same
    // layers in the same order.
    Write("tools/layers.txt", "low src/low src/high/low_part.h\nhigh src/high\nprograms apps tools\n");
    Write("docs/architecture.md", "## Layers\n| `low` |\n| `high` |\n| `programs` |\n");
  }

  // The parsed list is kept in list_ because a LayerBreak holds layer numbers, which DescribeBreak
  // needs the list to turn into names. The braces give the root, the folders to walk, and the
  // folder from which quoted includes are resolved: "low/a.h" becomes src/low/a.h.
  LayerCheckResult Check(const std::string& layers) {
    list_ = ParseLayers(layers);
    EXPECT_TRUE(list_.ok()) << list_.error;
    return CheckLayers(list_, {root_, {"src", "apps", "tools"}, {"src"}});
  }

  fs::path root_;
  LayerList list_;
};

TEST_F(LayerTree, IncludesThatRunDownTheLayersPass) {
  WriteOrderlyTree();
  const LayerCheckResult result = Check("low src/low src/high/low_part.h\nhigh src/high\nprograms apps tools\n");
  EXPECT_EQ(result.files, 6);  // tests/ is not walked
  // Two in a.cpp, two in b.h and one in main.cpp; <cstdint> is not quoted and does not count.
  EXPECT_EQ(result.includes, 5);
  for (const LayerBreak& b : result.breaks) ADD_FAILURE() << DescribeBreak(list_, b);
}

TEST_F(LayerTree, NamesEveryIncludeThatBreaksTheOrder) {
  WriteOrderlyTree();
  Write("src/low/up.cpp", "#include \"low/a.h\"\n\n#include \"high/b.h\"\n");
  Write("src/low/lost.cpp", "#include \"nowhere.h\"\n");
  Write("src/stray/c.h", "#pragma once\n");
  Write("src/high/d.cpp", "#include \"stray/c.h\"\n");
  const LayerCheckResult result =
      Check("low src/low src/high/low_part.h\nhigh src/high src/gone\nprograms apps tools\n");
  struct Expected {
    BreakKind kind;
    const char* file;
    int line;
    const char* included;
    int fileLayer, includedLayer;
  };
  const Expected expected[] = {
      {BreakKind::MissingPath, "", 0, "src/gone", 1, 1},
      {BreakKind::Unplaced, "src/high/d.cpp", 1, "src/stray/c.h", 1, -1},
      {BreakKind::NotFound, "src/low/lost.cpp", 1, "", 0, -1},
      {BreakKind::Upward, "src/low/up.cpp", 3, "src/high/b.h", 0, 1},
  };
  // src/stray/c.h lies in no layer but includes nothing: only the file that includes it is named.
  ASSERT_EQ(result.breaks.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const LayerBreak& b = result.breaks[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(DescribeBreak(list_, b));
    EXPECT_EQ(b.kind, e.kind);
    EXPECT_EQ(b.file, e.file);
    EXPECT_EQ(b.line, e.line);
    EXPECT_EQ(b.included, e.included);
    EXPECT_EQ(b.fileLayer, e.fileLayer);
    EXPECT_EQ(b.includedLayer, e.includedLayer);
  }
  EXPECT_EQ(DescribeBreak(list_, result.breaks[3]),
            "src/low/up.cpp:3: includes \"high/b.h\" (src/high/b.h): layer low may not use layer high, which lies "
            "above it");
}

// The exit status tells the outcomes apart: 0 for a tree in order, 1 for a wrong include, 2 when
// the notes disagree with the list.
TEST_F(LayerTree, TheProgramNamesTheWrongIncludeAndFails) {
  WriteOrderlyTree();
  const std::string program = std::string(ZEB_BINARY_DIR) + "/tools/layers/zeblayers";
  const testsupport::ProgramRun good = testsupport::RunProgram({program, "--root", root_.string()});
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("run down the layers low < high < programs"), std::string::npos) << good.out;

  Write("src/low/a.h", "#pragma once\n#include \"high/b.h\"\n");
  const testsupport::ProgramRun bad = testsupport::RunProgram({program, "--root", root_.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("src/low/a.h:2: includes \"high/b.h\" (src/high/b.h): layer low may not use layer high"),
            std::string::npos)
      << bad.out;

  // The notes out of step with the list: refused before any include is looked at.
  Write("docs/architecture.md", "## Layers\n| `high` |\n| `low` |\n| `programs` |\n");
  // The wrong include in a.h is still there, so status 2 in place of 1 shows that the notes are
  // compared first.
  const testsupport::ProgramRun stale = testsupport::RunProgram({program, "--root", root_.string()});
  EXPECT_EQ(stale.status, 2);
  EXPECT_NE(stale.err.find("lists [high < low < programs]"), std::string::npos) << stale.err;
}

}  // namespace
