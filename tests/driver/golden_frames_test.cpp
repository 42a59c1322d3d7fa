// The default show against its golden frames: tests/golden/default_show.txt holds, for chosen
// frames of a run under tests/golden/default_show.keys, the tick, the music position and the hash
// of the displayed picture. A changed pixel in any loop, a shifted timeline or a show that ends
// on another frame fails here, naming the frame and its loop. When the content or the show
// changes on purpose, tests/golden/regenerate.sh rewrites the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/show_runner.h"

namespace fs = std::filesystem;

namespace {

struct Checkpoint {
  showtest::TraceLine frame;
  std::string loop;
};

const fs::path kGoldenDir = fs::path(ZEB_SOURCE_DIR) / "tests" / "golden";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table's lines in file order; '#' lines are its header. A malformed line fails the test.
std::vector<Checkpoint> ReadGoldenTable(const fs::path& path) {
  std::vector<Checkpoint> table;
  std::istringstream text(ReadText(path));
  std::string line;
  int number = 0;
  while (std::getline(text, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    Checkpoint c;
    std::istringstream fields(line);
    if (!(fields >> c.frame.frame >> c.frame.tick >> c.frame.order >> c.frame.row >> c.frame.hash >> c.loop)) {
      ADD_FAILURE() << path.string() << ":" << number << ": not 'frame tick order row hash loop'";
      continue;
    }
    table.push_back(c);
  }
  return table;
}

std::string Describe(const showtest::TraceLine& t) {
  std::ostringstream text;
  text << "tick " << t.tick << ", order " << t.order << ", row " << t.row << ", picture " << t.hash;
  return text.str();
}

TEST(GoldenFrames, TableCoversEveryLoopInShowOrder) {
  const std::vector<Checkpoint> table = ReadGoldenTable(kGoldenDir / "default_show.txt");
  ASSERT_FALSE(table.empty());
  // Each loop shows up as one run of lines, in the order the timeline reaches them, with its
  // first frames among them.
  const std::vector<std::string> loops{"title",   "ring",          "panel",           "text",   "browser",
                                       "browser-fade", "closing-fade-in", "closing", "final-fade"};
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(table[i].frame.frame, table[i - 1].frame.frame) << "line " << i;
    }
    if (seen.empty() || seen.back() != table[i].loop) {
      seen.push_back(table[i].loop);
      ASSERT_LT(i + 2, table.size());
      EXPECT_EQ(table[i + 2].frame.frame, table[i].frame.frame + 2) << table[i].loop << ": its first three frames";
    }
  }
  EXPECT_EQ(seen, loops);
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LE(table[i].frame.frame - table[i - 1].frame.frame, 25) << "a gap after frame " << table[i - 1].frame.frame;
  }
}

TEST(GoldenFrames, DefaultShowMatchesItsGoldenFrames) {
  const std::vector<Checkpoint> table = ReadGoldenTable(kGoldenDir / "default_show.txt");
  ASSERT_FALSE(table.empty());
  const fs::path folder = showtest::MakeShowFolder("golden");
  ASSERT_TRUE(fs::exists(folder / "pelsark.")) << "the default pack is built with the programs";
  const showtest::ShowRun run = showtest::RunCapture(folder, {"--card", "vbe20", "--max-frames", "20000"},
                                                   ReadText(kGoldenDir / "default_show.keys"));
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string rewrite = " (after a deliberate change: tests/golden/regenerate.sh BUILD_DIR)";
  EXPECT_EQ(run.trace.size(), static_cast<std::size_t>(table.back().frame.frame + 1))
      << "the show's length in frames" << rewrite;
  int differing = 0;
  for (const Checkpoint& c : table) {
    const auto k = static_cast<std::size_t>(c.frame.frame);
    if (k >= run.trace.size()) break;
    const showtest::TraceLine& got = run.trace[k];
    if (got.tick == c.frame.tick && got.order == c.frame.order && got.row == c.frame.row && got.hash == c.frame.hash)
      continue;
    // The first few in full; the count says how far the change reaches.
    if (++differing <= 12) {
      ADD_FAILURE() << "frame " << k << " (" << c.loop << "): " << Describe(got) << "; golden "
                    << Describe(c.frame);
    }
  }
  EXPECT_EQ(differing, 0) << "golden frames that differ" << rewrite;
}

}  // namespace
