// The default content's bytes: tests/golden/content.txt holds the SHA-256 of the music and of the
// pack as this build's tools make them, and of each of the pack's items. The tools compute them
// by one rule on every target (musl's maths, no fused multiply-adds, the colour reduction built
// from source), so an x86-64, an arm64, a WebAssembly or a Windows build that makes other bytes
// fails here and names what differs. After a deliberate change of the content,
// tests/golden/regenerate.sh rewrites the table with the golden frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/pack.h"
#include "support/sha256.h"

namespace fs = std::filesystem;

namespace {

using HashTable = std::vector<std::pair<std::string, std::string>>;  // name, SHA-256 in hex

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table's 'HASH  NAME' lines in file order; '#' lines are its header.
HashTable ReadHashTable(const fs::path& path) {
  HashTable table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string hash, name;
    if (!(fields >> hash >> name) || hash.size() != 64) {
      ADD_FAILURE() << path.string() << ": not 'HASH  NAME': " << line;
      continue;
    }
    table.emplace_back(name, hash);
  }
  return table;
}

// The same names and hashes for the given music and pack: the two files, then each item of
// the pack at its offset, in pack order.
HashTable HashContent(const std::vector<uint8_t>& music, const std::vector<uint8_t>& pack) {
  HashTable hashes{{"tovranic.xm", testsupport::Sha256Hex(music.data(), music.size())},
                   {kDataPackName, testsupport::Sha256Hex(pack.data(), pack.size())}};
  for (const PackItemInfo& info : kPackItems) {
    const auto end = static_cast<std::size_t>(info.item.offset) + static_cast<std::size_t>(info.item.size);
    hashes.emplace_back(info.name, end <= pack.size() ? testsupport::Sha256Hex(pack.data() + info.item.offset,
                                                                                static_cast<std::size_t>(info.item.size))
                                                      : "(beyond the end of the pack)");
  }
  return hashes;
}

// The names whose hash is not the table's (the table must name the same things in the same order).
std::vector<std::string> Differing(const HashTable& got, const HashTable& table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i >= table.size() || table[i] != got[i]) names.push_back(got[i].first);
  }
  return names;
}

const fs::path kTable = fs::path(ZEB_SOURCE_DIR) / "tests" / "golden" / "content.txt";

TEST(DefaultContent, MatchesItsHashes) {
  const HashTable table = ReadHashTable(kTable);
  const std::vector<uint8_t> music = ReadBytes(fs::path(ZEB_BINARY_DIR) / "tovranic.xm");
  const std::vector<uint8_t> pack = ReadBytes(fs::path(ZEB_BINARY_DIR) / kDataPackName);
  ASSERT_FALSE(music.empty()) << "the default music is built with the programs";
  ASSERT_EQ(pack.size(), static_cast<std::size_t>(kDataPackSize)) << "the default pack is built with the programs";
  const HashTable got = HashContent(music, pack);
  std::vector<std::string> names, tableNames;
  for (const auto& entry : got) names.push_back(entry.first);
  for (const auto& entry : table) tableNames.push_back(entry.first);
  ASSERT_EQ(tableNames, names) << kTable.string() << ": the music, the pack and each of its items, in pack order";
  std::string report;
  for (const std::string& name : Differing(got, table)) {
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i].first == name) report += "\n  " + name + ": " + got[i].second + ", the table's " + table[i].second;
    }
  }
  EXPECT_TRUE(report.empty()) << "the build's content is not the table's (after a deliberate change: "
                                 "tests/golden/regenerate.sh BUILD_DIR):" << report;
}

// A changed byte is named by its item and the pack, nothing else; a short pack by every item past
// its end.
TEST(DefaultContent, NamesTheItemsThatDiffer) {
  const std::vector<uint8_t> music{'x', 'm'};
  const std::vector<uint8_t> pack(static_cast<std::size_t>(kDataPackSize), 7);
  const HashTable table = HashContent(music, pack);

  std::vector<uint8_t> changed = pack;
  changed[static_cast<std::size_t>(kClosingTexture.offset + kClosingTexture.size - 1)] ^= 1;
  EXPECT_EQ(Differing(HashContent(music, changed), table), (std::vector<std::string>{kDataPackName, "ClosingTexture"}));

  changed = pack;
  changed.resize(static_cast<std::size_t>(kTitleSheet.offset + 1));
  EXPECT_EQ(Differing(HashContent(music, changed), table), (std::vector<std::string>{kDataPackName, "TitleSheet"}));

  EXPECT_EQ(Differing(HashContent({'x', 'M'}, pack), table), std::vector<std::string>{"tovranic.xm"});
  EXPECT_TRUE(Differing(HashContent(music, pack), table).empty());
}

}  // namespace
