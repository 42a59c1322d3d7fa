// The pack the build makes from the default content is one the show accepts, item for item.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "resources/pack.h"
#include "support/programs.h"

namespace {

TEST(DefaultPack, ZebpackListAcceptsEveryItem) {
  const std::string pack = std::string(ZEB_BINARY_DIR) + "/pelsark.";
  ASSERT_TRUE(std::filesystem::exists(pack));
  EXPECT_EQ(std::filesystem::file_size(pack), static_cast<uintmax_t>(kDataPackSize));
  const testsupport::ProgramRun list = testsupport::RunProgram({std::string(ZEB_BINARY_DIR) + "/zebpack", "list", pack});
  EXPECT_EQ(list.status, 0) << list.out << list.err;
  std::istringstream lines(list.out);
  std::string line;
  int valid = 0;
  while (std::getline(lines, line)) {
    const bool ok = line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0;
    EXPECT_TRUE(ok) << line;
    valid += ok;
  }
  EXPECT_EQ(valid, kPackItemCount);
}

}  // namespace
