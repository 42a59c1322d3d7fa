// Where the show reads its files: the current folder when it holds either of them, else the
// installed data folder where it has the file, else the current folder again (whose messages
// then name the missing file as the show always did).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/showfiles.h"
#include "support/bmp_fixture.h"

namespace fs = std::filesystem;

namespace {

struct ShowFilesCase {
  const char* what;
  std::vector<const char*> current;    // files in the current folder
  std::vector<const char*> installed;  // files in the installed data folder
  bool hasInstalledFolder;
  bool musicInstalled, packInstalled;  // whether each is read from the installed folder
};

const ShowFilesCase kCases[] = {
    {"an empty folder plays the installed files", {}, {kMusicFileName, kPackFileName}, true, true, true},
    {"a folder's own files win", {kMusicFileName, kPackFileName}, {kMusicFileName, kPackFileName}, true, false, false},
    {"a folder's own pack keeps the music to the folder too", {kPackFileName}, {kMusicFileName, kPackFileName}, true, false, false},
    {"a folder's own music keeps the pack to the folder too", {kMusicFileName}, {kMusicFileName, kPackFileName}, true, false, false},
    {"an installed folder without one of them", {}, {kPackFileName}, true, false, true},
    {"no installed folder", {}, {}, false, false, false},
};

// Each case in a fresh pair of folders, run from the "current" one.
class ShowFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDirectory("zeb_showfiles_");
    previous_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  fs::path root_, previous_;
};

TEST_F(ShowFilesTest, ChoosesTheFolder) {
  int n = 0;
  for (const ShowFilesCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path current = root_ / std::to_string(n) / "current";
    const fs::path installed = root_ / std::to_string(n++) / "share" / "zeb98";
    fs::create_directories(current);
    fs::create_directories(installed);
    fs::current_path(current);
    for (const char* name : c.current) Touch(current / name);
    for (const char* name : c.installed) Touch(installed / name);
    const std::string folder = c.hasInstalledFolder ? installed.string() : std::string();
    const auto expected = [&](const char* name, bool fromInstalled) {
      return fromInstalled ? (installed / name).string() : std::string(name);
    };
    EXPECT_EQ(ChooseShowFilePath(kMusicFileName, folder), expected(kMusicFileName, c.musicInstalled));
    EXPECT_EQ(ChooseShowFilePath(kPackFileName, folder), expected(kPackFileName, c.packInstalled));
  }
}

}  // namespace
