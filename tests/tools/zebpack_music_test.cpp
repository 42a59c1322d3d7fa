// zebpack music run as a program: the default module's cues against the default show's own
// frames (the golden table of its loops, and a capture's trace of the opening), small modules
// that never reach a loop's end or reach it so early that a scene is cut, and files that are no
// module the show can play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/cues.h"
#include "support/programs.h"
#include "support/show_runner.h"
#include "xm/xmwriter.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(ZEB_SOURCE_DIR) / "tests" / "golden";

testsupport::ProgramRun RunMusic(const fs::path& module) {
  return testsupport::RunProgram({std::string(ZEB_BINARY_DIR) + "/zebpack", "music", module.string()});
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One line of the cue table: frame, seconds, order, tracker row, what.
struct Cue {
  int64_t frame = -1;
  double seconds = 0;
  int order = -1, row = -1;
  std::string what;
};

// The table's lines are those that begin with the four numbers.
std::vector<Cue> ReadCues(const std::string& out) {
  std::vector<Cue> cues;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Cue cue;
    if (!(fields >> cue.frame >> cue.seconds >> cue.order >> cue.row)) continue;
    std::getline(fields >> std::ws, cue.what);
    cues.push_back(cue);
  }
  return cues;
}

// The cue whose text begins with `what`; frame -1 when there is none.
Cue Find(const std::vector<Cue>& cues, const std::string& what) {
  for (const Cue& cue : cues)
    if (cue.what.compare(0, what.size(), what) == 0) return cue;
  return Cue{};
}

// The golden table's first frame of each loop, and the frame its script presses Escape at.
std::map<std::string, int64_t> GoldenLoopStarts() {
  std::map<std::string, int64_t> starts;
  std::istringstream lines(ReadText(kGoldenDir / "default_show.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int64_t frame = 0;
    std::string tick, order, row, hash, loop;
    if (fields >> frame >> tick >> order >> row >> hash >> loop) starts.try_emplace(loop, frame);
    starts["last"] = frame;
  }
  return starts;
}

int64_t GoldenEscapeFrame() {
  std::istringstream lines(ReadText(kGoldenDir / "default_show.keys"));
  for (std::string line; std::getline(lines, line);) {
    char clock = 0;
    int64_t frame = -1;
    std::string action, key;
    std::istringstream fields(line);
    if (fields >> clock >> frame >> action >> key && clock == 'f' && action == "tap" && key == "Escape") return frame;
  }
  return -1;
}

// The first frame from `from` on at which `test` holds in the trace, -1 when none does.
template <typename Test>
int64_t FirstFrame(const std::vector<showtest::TraceLine>& trace, int64_t from, Test test) {
  for (auto k = static_cast<std::size_t>(from); k < trace.size(); ++k)
    if (test(trace[k])) return static_cast<int64_t>(k);
  return -1;
}

TEST(ZebpackMusic, DefaultModuleCuesAreTheDefaultShowsFrames) {
  const fs::path folder = showtest::MakeShowFolder("zebpack_music");
  ASSERT_TRUE(fs::exists(folder / "tovranic.xm")) << "the default module is built with the programs";
  const testsupport::ProgramRun run = RunMusic(folder / "tovranic.xm");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(Contains(run.out, "warning:")) << run.out;
  const std::vector<Cue> cues = ReadCues(run.out);

  // Where each loop begins, as the show itself ran it.
  std::map<std::string, int64_t> golden = GoldenLoopStarts();
  const std::pair<const char*, const char*> kLoops[] = {{"the title fades in", "title"},
                                                        {"the particle ring", "ring"},
                                                        {"the browser's panel", "panel"},
                                                        {"the browser's text", "text"},
                                                        {"the browser, until Escape", "browser"}};
  for (const auto& [what, loop] : kLoops) {
    ASSERT_TRUE(golden.count(loop)) << loop;
    EXPECT_EQ(Find(cues, what).frame, golden[loop]) << what << "\n" << run.out;
  }
  // The closing scene: from the script's Escape to the show's last frame.
  const int64_t escape = GoldenEscapeFrame();
  ASSERT_GT(escape, 0);
  const int64_t closing = golden["last"] + 1 - escape;
  EXPECT_TRUE(Contains(run.out, "the closing scene takes " + std::to_string(closing) + " frames")) << run.out;

  // Every cue's position is the show's at that frame, and the cues inside the loops come where
  // the show's trace meets the scenes' tests.
  ASSERT_TRUE(fs::exists(folder / "pelsark.")) << "the default pack is built with the programs";
  const int64_t browser = golden["browser"];
  const showtest::ShowRun show =
      showtest::RunCapture(folder, {"--card", "vbe20", "--max-frames", std::to_string(browser + 1)});
  fs::remove_all(folder);
  ASSERT_EQ(show.status, 0) << show.err;
  ASSERT_EQ(show.trace.size(), static_cast<std::size_t>(browser + 1));
  for (const Cue& cue : cues) {
    ASSERT_GE(cue.frame, 0);
    ASSERT_LE(cue.frame, browser) << cue.what;
    const showtest::TraceLine& at = show.trace[static_cast<std::size_t>(cue.frame)];
    EXPECT_EQ(cue.order, at.order) << cue.what;
    EXPECT_EQ(cue.row, at.row == 0 ? 0 : at.row - 1) << cue.what << ": rows counted from 0";
    EXPECT_NEAR(cue.seconds, static_cast<double>(cue.frame) / 70.0, 0.006) << cue.what;
  }
  const int64_t ring = golden["ring"];
  const int32_t ringTick = show.trace[static_cast<std::size_t>(ring)].tick;
  const auto flash = FirstFrame(show.trace, 0, [](const auto& t) { return !TitleFirstPhase(static_cast<uint16_t>(t.order)); });
  const auto caption = FirstFrame(show.trace, ring, [&](const auto& t) { return RingCaptionShown(t.tick - ringTick); });
  const auto crossFade = FirstFrame(show.trace, ring, [](const auto& t) { return RingCrossFading(static_cast<uint16_t>(t.order)); });
  EXPECT_EQ(Find(cues, "the title's flash").frame, flash) << run.out;
  EXPECT_EQ(Find(cues, "the ring's caption").frame, caption) << run.out;
  EXPECT_EQ(Find(cues, "the cross-fade").frame, crossFade) << run.out;
}

// ---- small modules -------------------------------------------------------------------------

// A silent module (no instruments: the player moves on all the same) of `orders` orders, each
// the pattern of `rows` rows, with the effect `jump` in the one channel of `jumpOrder`'s row
// `jumpRow` (pattern 1, otherwise the same).
struct ModuleShape {
  int orders;
  int rows;
  int speed = 6;  // at 125 BPM, 0.02 s a tick
  int restart = 0;
  int jumpOrder = -1, jumpRow = 0;
  uint8_t jumpEffect = 0, jumpParam = 0;
};

xm::Module ShapedModule(const ModuleShape& shape) {
  xm::Module module;
  module.name = "cue fixture";
  module.channels = 1;
  module.speed = shape.speed;
  module.bpm = 125;
  module.restart = shape.restart;
  for (int p = 0; p < 2; ++p) {
    xm::Pattern pattern;
    pattern.rows = shape.rows;
    pattern.cells.resize(static_cast<std::size_t>(shape.rows));
    module.patterns.push_back(pattern);
  }
  xm::Cell& jump = module.patterns[1].cells[static_cast<std::size_t>(shape.jumpRow)];
  jump.effect = shape.jumpEffect;
  jump.param = shape.jumpParam;
  for (int order = 0; order < shape.orders; ++order) module.orders.push_back(order == shape.jumpOrder ? 1 : 0);
  return module;
}

fs::path WriteModule(const std::string& name, const xm::Module& module) {
  const fs::path folder = fs::path(testing::TempDir()) / ("zebpack_music_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / (name + ".xm");
  EXPECT_TRUE(xm::WriteXmFile(module, path.string())) << path;
  return path;
}

struct ShapeCase {
  const char* name;
  ModuleShape shape;
  int status;
  std::vector<std::string> told;  // lines of the output that must be there, whole
};

class ModuleShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(ModuleShapes, TellWhatTheShowWaitsFor) {
  const ShapeCase& c = GetParam();
  const fs::path module = WriteModule(c.name, ShapedModule(c.shape));
  const testsupport::ProgramRun run = RunMusic(module);
  fs::remove_all(module.parent_path());
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  for (const std::string& line : c.told)
    EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << "missing: " << line << "\n" << run.out;
  // A stuck loop is told once and ends the table there.
  const auto stuck = std::count_if(got.begin(), got.end(), [](const std::string& l) { return Contains(l, "never reaches"); });
  EXPECT_EQ(stuck, c.status == 3 ? 1 : 0) << run.out;
}

// What is told follows from each module's tempo: at speed 6 a row takes 0.12 s (a 64-row order
// 7.68 s), at speed 1 0.02 s; and a row is seen from the first frame (1/70 s each) that starts
// after the row has begun. So order 2 row 16 of 64-row orders, where the title ends, begins at
// 17.28 s and is seen at frame 1210; five such orders end at 38.40 s, seen at frame 2689.
INSTANTIATE_TEST_SUITE_P(
    ZebpackMusic, ModuleShapes,
    testing::Values(
        ShapeCase{"five_orders", {5, 64}, 3,
                  {"warning: the title has faded out to black at frame 995 (14.21 s) and waits 3.07 s more for the music",
                   "warning: the ring waits for order 7, or row 30 of order 6, which the module never reaches: it goes "
                   "back from order 4 row 63 to order 0 row 0 at frame 2689 (38.41 s) and plays the same again; the "
                   "show stays in the ring until Escape"}},
        ShapeCase{"eight_orders_of_32_rows", {8, 32}, 3,
                  {"warning: the panel's fade-in is cut at level 0 of 30, at order 6 row 31: order 7 comes first",
                   "warning: the text waits for order 8, or row 62 of any order, which the module never reaches: it "
                   "goes back from order 7 row 31 to order 0 row 0 at frame 2151 (30.73 s) and plays the same again; "
                   "the picture stays as it is until Escape"}},
        // Order 5 breaks back to order 3 (Bxx) after its row 20: orders 3 to 5 for ever.
        ShapeCase{"jump_back", {10, 64, 6, 0, 5, 20, 0x0B, 3}, 3,
                  {"warning: the ring waits for order 7, or row 30 of order 6, which the module never reaches: it goes "
                   "back from order 5 row 20 to order 3 row 0 at frame 2865 (40.93 s) and plays the same again; the "
                   "show stays in the ring until Escape"}},
        // Order 4 jumps to itself after its row 20: no order ever comes back, the row does.
        ShapeCase{"jump_to_itself", {10, 64, 6, 0, 4, 20, 0x0B, 4}, 3,
                  {"warning: the ring waits for order 7, or row 30 of order 6, which the module never reaches: it is "
                   "still at order 4 row 16 after ten minutes (it goes back from row 20 to row 0 of order 4); the "
                   "show stays in the ring until Escape"}},
        // Speed 1: six times as fast, every loop ends, too soon for the title and the ring.
        ShapeCase{"too_fast", {12, 64, 1}, 0,
                  {"warning: the title ends at tick 201, before its picture has faded out (by tick 1000 whatever the "
                   "music)",
                   "warning: the ring ends at its frame 377, before its caption (from frame 901)"}},
        // The module's own end after order 8 (restart at order 7): the closing scene's music.
        ShapeCase{"nine_orders", {9, 64, 6, 7}, 0,
                  {"the module goes back from order 8 row 63 to order 7 row 0 at frame 4839 (69.13 s), 15.59 s into "
                   "the browser",
                   "so the closing scene ends after that even when Escape comes at the browser's first frame"}}),
    [](const testing::TestParamInfo<ShapeCase>& test) { return std::string(test.param.name); });

// ---- files that are no module ------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> bytes;  // empty: no file at all
  const char* reason;
};

std::vector<uint8_t> TruncatedModule() {
  std::vector<uint8_t> bytes = xm::WriteXm(ShapedModule({9, 64}));
  bytes.resize(bytes.size() - 10);
  return bytes;
}

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, OneLineOfTheSoundSystemAndStatus1) {
  const RefusalCase& c = GetParam();
  const fs::path folder = fs::path(testing::TempDir()) / ("zebpack_music_refused_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / c.name;
  if (!c.bytes.empty()) showtest::WriteBytes(path, c.bytes);
  const testsupport::ProgramRun run = RunMusic(path);
  fs::remove_all(folder);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out, "sound system: " + path.string() + " " + c.reason + "\n");
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    ZebpackMusic, Refusals,
    testing::Values(RefusalCase{"text.xm", {'n', 'o', 't', ' ', 'x', 'm', '\n'}, "is not an XM module"},
                    RefusalCase{"missing.xm", {}, "is missing or cannot be read"},
                    RefusalCase{"truncated.xm", TruncatedModule(), "is truncated (its data runs past the end of the file)"}),
    [](const testing::TestParamInfo<RefusalCase>& test) {
      std::string name = test.param.name;
      return name.substr(0, name.find('.'));
    });

TEST(ZebpackMusic, TakesOneFile) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"music"}, {"music", "a.xm", "b.xm"}}) {
    std::vector<std::string> argv{std::string(ZEB_BINARY_DIR) + "/zebpack"};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::ProgramRun run = testsupport::RunProgram(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "zebpack music FILE.xm")) << run.err;
  }
}

}  // namespace
