// zebpack make run as a program: the default content from assets/zeb98.invitation to its golden
// bytes, a second invitation from a description of its own, every fit check with the place it
// names and a cut that is just enough, the description extract writes, the fonts' folder, and
// the usage on --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/pack.h"
#include "support/bmp_fixture.h"
#include "support/programs.h"
#include "support/sha256.h"

namespace fs = std::filesystem;

namespace {

const std::string kZebpack = ZEB_BINARY_DIR "/zebpack";
const std::string kFonts = "/usr/share/fonts/truetype/dejavu";
const fs::path kDefaultDescription = fs::path(ZEB_SOURCE_DIR) / "assets" / "zeb98.invitation";
// The build's default pack (on Windows the file "pelsark", which this name opens) and the
// pictures and scenes painted for it, kept in art/.
const fs::path kBuiltPack = fs::path(ZEB_BINARY_DIR) / kDataPackName;
const fs::path kBuiltArt = fs::path(ZEB_BINARY_DIR) / "art";

using Environment = std::vector<std::pair<std::string, std::string>>;

testsupport::ProgramRun Zebpack(const std::vector<std::string>& args, const Environment& environment = {{"ZEB_FONTS", kFonts}}) {
  std::vector<std::string> argv{kZebpack};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, environment);
}

std::string Hash(const std::vector<uint8_t>& bytes) { return testsupport::Sha256Hex(bytes.data(), bytes.size()); }

std::string ItemHash(const std::vector<uint8_t>& pack, const PackItemInfo& info) {
  if (pack.size() < static_cast<std::size_t>(kDataPackSize)) return "short pack";
  return testsupport::Sha256Hex(pack.data() + info.item.offset, static_cast<std::size_t>(info.item.size));
}

// tests/golden/content.txt's hash of `name`.
std::string GoldenHash(const std::string& name) {
  std::ifstream in(fs::path(ZEB_SOURCE_DIR) / "tests" / "golden" / "content.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string hash, file;
    if (line[0] != '#' && fields >> hash >> file && file == name) return hash;
  }
  return "not in content.txt";
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A scratch folder of the test's own.
class PackMakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempDirectory("zeb-pack-make");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  fs::path folder_;
};

// ---- descriptions ----------------------------------------------------------------------------

using Lines = std::vector<std::pair<std::string, std::string>>;

const Lines kDefaultWords = {{"Name", "ZEB '98"},          {"Dates", "11-13 APRIL 1998"},
                             {"Place", "DIEPPE"},          {"Country", "FRANCE"},
                             {"Tagline", "PC DEMO PARTY"}, {"Farewell", "SEE YOU AT"},
                             {"Competitions", "DEMO 64K 4K GFX MUSIC WILD"}};

// `base` with each key of `changes` set to its value (added when new; "-" drops the key).
Lines With(Lines base, const Lines& changes) {
  for (const auto& [key, value] : changes) {
    bool found = false;
    for (auto it = base.begin(); it != base.end(); ++it) {
      if (it->first != key) continue;
      found = true;
      if (value == "-") base.erase(it);
      else it->second = value;
      break;
    }
    if (!found && value != "-") base.emplace_back(key, value);
  }
  return base;
}

std::string DescriptionText(const Lines& lines) {
  std::string text = "# a description of the tests' own\n";
  for (const auto& [key, value] : lines) text += key + " = " + value + "\n";
  return text;
}

// Every item but `painted` given as the file painted for the build's default pack
// (art/pack.manifest names them), with its drive on Windows (a path without one would be on the
// description's drive).
Lines AllItemsBut(const std::string& painted) {
  Lines items;
  std::ifstream in(kBuiltArt / "pack.manifest");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find(" = ");
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    if (key.find('.') == std::string::npos && key != painted)
      items.emplace_back(key, fs::absolute(kBuiltArt / line.substr(equals + 3)).string());
  }
  return items;
}

// An invitation text of eight short sections, the first with `firstParagraphs` paragraphs.
std::string Sections(int firstParagraphs, const std::string& firstHeading = "= PART1") {
  std::string t;
  for (int i = 0; i < 8; ++i) {
    t += i == 0 ? firstHeading + "\n" : "= PART" + std::to_string(i + 1) + "\n";
    for (int k = 0; k < (i == 0 ? firstParagraphs : 1); ++k)
      t += "Some words of the invitation, enough to fill a line or two of the column.\n\n";
  }
  return t;
}

TEST_F(PackMakeTest, DefaultDescriptionMakesTheGoldenPack) {
  const fs::path pack = folder_ / kDataPackName;
  const testsupport::ProgramRun made = Zebpack({"make", kDefaultDescription.string(), "-o", pack.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Hash(ReadFileBytes(pack.string())), GoldenHash(kDataPackName));
  // The scratch folder of the painted files is gone, and nothing else was written beside the pack.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() || entry.is_directory();
  EXPECT_EQ(files, 1);
}

// Whether this zebpack build takes the closing item's two keys (a manifest holding only them is
// refused for its missing items, not for the keys).
bool BuildTakesClosingKeys(const fs::path& folder) {
  const fs::path manifest = folder / "closing-probe.manifest";
  WriteText(manifest, "InvitationName = PROBE\nClosingText = closing.txt\n");
  const testsupport::ProgramRun run = Zebpack({"build", manifest.string(), "-o", (folder / "probe").string()});
  return run.err.find("unknown item") == std::string::npos;
}

// Another party's invitation in `folder`/party/ from a description of its own: its name, dates,
// place, text and the build's module, with its closing text when `closing`; the make's run.
testsupport::ProgramRun MakeParty(const fs::path& folder, bool closing) {
  WriteText(folder / "text.txt", Sections(2, "= DAY ONE [DAY 1]"));
  WriteText(folder / "closing.txt", "SEE YOU IN TAMPERE\nThe hall opens at noon.\n");
  Lines lines = With(kDefaultWords, {{"Name", "BYTE 31"},
                                     {"Dates", "2-4 MAY 2031"},
                                     {"Place", "TAMPERE"},
                                     {"Country", "FINLAND"},
                                     {"Tagline", "PC AND AMIGA"},
                                     {"Farewell", "MEET US AT"},
                                     {"Competitions", "DEMO INTRO MUSIC"},
                                     {"Text", "text.txt"},
                                     {"Module", fs::absolute(fs::path(ZEB_BINARY_DIR) / kMusicFileName).string()}});
  if (closing) lines.emplace_back("ClosingText", "closing.txt");
  fs::create_directories(folder / "party");
  WriteText(folder / "party.invitation", DescriptionText(lines));
  return Zebpack({"make", (folder / "party.invitation").string(), "-o", (folder / "party" / kDataPackName).string()});
}

TEST_F(PackMakeTest, SecondInvitationFromItsOwnDescription) {
  const testsupport::ProgramRun made = MakeParty(folder_, false);
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path pack = folder_ / "party" / kDataPackName;
  const testsupport::ProgramRun list = Zebpack({"list", pack.string()});
  EXPECT_EQ(list.status, 0) << list.out << list.err;
  // The items painted from words are this party's; the others are the default's.
  const std::vector<uint8_t> mine = ReadFileBytes(pack.string()), theirs = ReadFileBytes(kBuiltPack.string());
  EXPECT_EQ(mine.size(), static_cast<std::size_t>(kDataPackSize));
  for (const PackItemInfo& info : kPackItems) {
    const std::string name = info.name;
    const bool words = name == "RingCaption" || name == "ClosingOverlay" || name == "BrowserPanel" ||
                       name == "BrowserText" || name == "TitleSheet";
    EXPECT_EQ(ItemHash(mine, info) != ItemHash(theirs, info), words) << name;
  }
  // The module lies beside the pack under the name the show opens.
  EXPECT_EQ(Hash(ReadFileBytes((folder_ / "party" / kMusicFileName).string())), GoldenHash(kMusicFileName));
}

TEST_F(PackMakeTest, SecondInvitationCarriesItsClosingText) {
  if (!BuildTakesClosingKeys(folder_)) GTEST_SKIP() << "this zebpack build does not take the closing item's keys yet";
  const testsupport::ProgramRun made = MakeParty(folder_, true);
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path pack = folder_ / "party" / kDataPackName;
  const testsupport::ProgramRun list = Zebpack({"list", pack.string()});
  EXPECT_EQ(list.status, 0) << list.out << list.err;
  // The closing item follows the eleven, which are those of the invitation without it.
  const std::vector<uint8_t> with = ReadFileBytes(pack.string());
  ASSERT_EQ(MakeParty(folder_, false).status, 0);
  const std::vector<uint8_t> without = ReadFileBytes(pack.string());
  ASSERT_GT(with.size(), without.size());
  EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin()));
}

// ---- refusals and fit checks -------------------------------------------------------------------

struct Refusal {
  const char* name;
  const char* painted;  // the one item painted; the others are given as files
  Lines changes;        // to the default words, with Text = text.txt
  std::string text;
  std::vector<std::string> messageHas;
  const char* cutKey;  // the key whose value the message says to cut, or null
};

// The characters the message tells to cut ("cut N characters"), or -1.
int CutOf(const std::string& message) {
  const std::size_t at = message.rfind("; cut ");
  return at == std::string::npos ? -1 : std::atoi(message.c_str() + at + 6);
}

class PackMakeRefusals : public PackMakeTest {
 protected:
  testsupport::ProgramRun Make(const Refusal& c, const Lines& changes) {
    WriteText(folder_ / "text.txt", c.text);
    Lines lines = With(With(kDefaultWords, {{"Text", "text.txt"}}), changes);
    for (const auto& item : AllItemsBut(c.painted)) lines.push_back(item);
    WriteText(folder_ / "d.invitation", DescriptionText(lines));
    return Zebpack({"make", (folder_ / "d.invitation").string(), "-o", (folder_ / kDataPackName).string()});
  }
};

TEST_F(PackMakeRefusals, EachNamesWhereAndTheCutIsJustEnough) {
  const std::string lastTooLong = [] {
    std::string t = Sections(1);
    for (int k = 0; k < 40; ++k) t += "* an item in a list too long for the last section\n";
    return t;
  }();
  const Refusal cases[] = {
      {"title too wide", "TitleSheet", {{"Name", "ZEBRA PARTY"}}, Sections(1),
       {"d.invitation:2: Name: \"ZEBRA PARTY\"", "the title's logo"}, "Name"},
      {"caption's name too wide", "RingCaption", {{"Name", "ZEBRA PARTY NINETY"}}, Sections(1),
       {"d.invitation:2: Name", "the ring's caption"}, "Name"},
      {"caption line too long", "RingCaption", {{"Tagline", "THE BIGGEST PC DEMO PARTY"}}, Sections(1),
       {"d.invitation:6: Tagline", "the ring's caption has room for"}, "Tagline"},
      {"panel's dates too long", "BrowserPanel", {{"Dates", "11-13 APRIL 1998 AND MORE"}}, Sections(1),
       {"d.invitation:3: Dates", "the browser's panel"}, "Dates"},
      {"panel name too wide", "BrowserPanel", {}, Sections(1, "= PART1 [PRIZEGIVINGS AND AWARDS]"),
       {"text.txt:1: the panel name of section F1", "the browser panel's legend"}, nullptr},
      {"closing strip too long", "ClosingOverlay", {{"Competitions", "DEMO 64K 4K GFX MUSIC WILD ANIMATION TRACKED"}},
       Sections(1), {"d.invitation:8: Competitions", "the closing's blue strip"}, "Competitions"},
      {"closing's place line too long", "ClosingOverlay", {{"Place", "SAINT-MARTIN-EN-CAMPAGNE"}}, Sections(1),
       {"d.invitation:3: Dates, Place and Country", "copper strip"}, nullptr},
      {"heading too wide", "BrowserText", {}, Sections(1, "= THE LONGEST HEADING OF ALL [LONG]"),
       {"text.txt:1: the heading of section F1", "the heading's bar has room for"}, nullptr},
      {"section past the next one's row", "BrowserText", {}, Sections(12),
       {"text.txt:1: section F1 (PART1) needs", "shorten it by"}, nullptr},
      {"last section past the column's end", "BrowserText", {}, lastTooLong, {"text.txt:22: section F8 (PART8)"}, nullptr},
      {"seven sections", "BrowserText", {}, "= ONE\nwords\n", {"text.txt: needs exactly 8 sections"}, nullptr},
      {"word wider than the column", "BrowserText", {}, Sections(1, "= A\n" + std::string(40, 'W')),
       {"text.txt:2: a word: \"WWWW", "the text column has room for"}, nullptr},
      {"centred line wider than the column", "BrowserText", {},
       Sections(1, "= A\n> A CENTRED LINE FAR TOO LONG FOR THE COLUMN"), {"text.txt:2: a centred line", "; cut "}, nullptr},
      {"text missing", "BrowserText", {{"Text", "-"}}, Sections(1), {"Text is missing (BrowserText"}, nullptr},
      {"word missing", "RingCaption", {{"Tagline", "-"}}, Sections(1), {"Tagline is missing (RingCaption"}, nullptr},
      {"unknown key", "TitleSheet", {{"Colour", "red"}}, Sections(1), {"d.invitation:10: unknown key 'Colour'"}, nullptr},
      {"not ASCII", "TitleSheet", {{"Name", "Z\xc3\x89" "B"}}, Sections(1), {"d.invitation:2: Name holds a character"}, nullptr},
      {"module not XM", "TitleSheet", {{"Module", "text.txt"}}, Sections(1), {"is not an XM module"}, nullptr},
      // The closing words are checked against the description's own lines, not the scratch manifest's.
      {"closing name outside code page 437", "TitleSheet",
       {{"ClosingText", "text.txt"}, {"InvitationName", "Night \xe2\x80\x94 2027"}}, Sections(1),
       {"d.invitation:11: InvitationName", "code page 437"}, nullptr},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ProgramRun run = Make(c, c.changes);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& part : c.messageHas) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    if (c.cutKey == nullptr) continue;
    // The cut the message asks for is enough, and one character less is not.
    const int cut = CutOf(run.err);
    std::string value;
    for (const auto& [key, v] : c.changes)
      if (key == c.cutKey) value = v;
    ASSERT_GT(cut, 0) << run.err;
    ASSERT_LT(static_cast<std::size_t>(cut), value.size());
    const testsupport::ProgramRun enough = Make(c, With(c.changes, {{c.cutKey, value.substr(0, value.size() - static_cast<std::size_t>(cut))}}));
    EXPECT_EQ(enough.status, 0) << enough.err;
    const testsupport::ProgramRun less = Make(c, With(c.changes, {{c.cutKey, value.substr(0, value.size() - static_cast<std::size_t>(cut) + 1)}}));
    EXPECT_EQ(less.status, 1) << less.err;
  }
}

// ---- extract, fonts, usage ---------------------------------------------------------------------

TEST_F(PackMakeTest, ExtractWritesTheManifestAndDescriptionOfTheSamePack) {
  const fs::path items = folder_ / "items";
  const testsupport::ProgramRun extracted = Zebpack({"extract", kBuiltPack.string(), items.string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  const std::string original = Hash(ReadFileBytes(kBuiltPack.string()));
  const fs::path built = folder_ / "built", made = folder_ / "made";
  const testsupport::ProgramRun build = Zebpack({"build", (items / "pack.manifest").string(), "-o", built.string()});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(Hash(ReadFileBytes(built.string())), original);
  // The description names every item, so nothing is painted and no font is needed.
  const testsupport::ProgramRun make =
      Zebpack({"make", (items / "pack.invitation").string(), "-o", made.string()}, {{"ZEB_FONTS", "/no/fonts/here"}});
  ASSERT_EQ(make.status, 0) << make.err;
  EXPECT_EQ(Hash(ReadFileBytes(made.string())), original);
}

TEST_F(PackMakeTest, FontsFromTheOptionElseTheVariable) {
  const std::string pack = (folder_ / kDataPackName).string();
  const testsupport::ProgramRun missing =
      Zebpack({"make", kDefaultDescription.string(), "-o", pack}, {{"ZEB_FONTS", "/no/fonts/here"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("the DejaVu fonts are not in /no/fonts/here"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(pack));
  const testsupport::ProgramRun option =
      Zebpack({"make", kDefaultDescription.string(), "-o", pack, "--fonts", kFonts}, {{"ZEB_FONTS", "/no/fonts/here"}});
  EXPECT_EQ(option.status, 0) << option.err;
  EXPECT_EQ(Hash(ReadFileBytes(pack)), GoldenHash(kDataPackName));
}

TEST(PackMakeUsage, HelpOnStandardOutputBadLinesOnStandardError) {
  for (const char* help : {"--help", "-h"}) {
    const testsupport::ProgramRun run = Zebpack({help});
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.out.rfind("usage: zebpack make DESCRIPTION -o FILE", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"make"}, {"make", "d.invitation"}, {"make", "-o", "x"}, {"make", "d", "-o", "x", "--fonts"}, {"--help", "x"}}) {
    const testsupport::ProgramRun run = Zebpack(bad);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("usage: zebpack", 0), 0u);
  }
}

}  // namespace
