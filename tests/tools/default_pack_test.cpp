// The pack the build makes from the default content is one the show accepts, item for item.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "resources/pack.h"

namespace {

TEST(DefaultPack, ZebpackListAcceptsEveryItem) {
  const std::string pack = std::string(ZEB_BINARY_DIR) + "/pelsark.";
  ASSERT_TRUE(std::filesystem::exists(pack));
  EXPECT_EQ(std::filesystem::file_size(pack), static_cast<uintmax_t>(kDataPackSize));
  const std::string command = std::string(ZEB_BINARY_DIR) + "/zebpack list '" + pack + "'";
  std::FILE* list = popen(command.c_str(), "r");
  ASSERT_NE(list, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, list) != nullptr) out += buffer;
  const int status = pclose(list);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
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
