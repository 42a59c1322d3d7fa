// The author's reference (docs/invitation.md) against the code it describes: its table of the
// pack's items (order, name, kind, size, bytes, offset) against kPackItems, and its table of the
// browser's F keys against the rows the painters start the sections at.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "art/art.h"
#include "resources/pack.h"

namespace {

const char* const kPage = ZEB_SOURCE_DIR "/docs/invitation.md";

// The cells of every table line of the page whose first cell passes `keep`.
std::vector<std::vector<std::string>> TableRows(bool (*keep)(const std::string&)) {
  std::ifstream in(kPage);
  EXPECT_TRUE(in.good()) << "cannot read " << kPage;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[0] != '|') continue;
    std::vector<std::string> cells;
    std::stringstream cellStream(line.substr(1));
    std::string cell;
    while (std::getline(cellStream, cell, '|')) {
      const auto first = cell.find_first_not_of(' ');
      const auto last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (!cells.empty() && keep(cells[0])) rows.push_back(cells);
  }
  return rows;
}

bool IsNumber(const std::string& cell) {
  return !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos;
}

bool IsFKey(const std::string& cell) { return cell.size() == 2 && cell[0] == 'F' && IsNumber(cell.substr(1)); }

std::string KindText(const PackItemInfo& item) {
  switch (item.kind) {
    case PackItemKind::Picture: return "picture";
    case PackItemKind::Texture: return "texture";
    case PackItemKind::Scene: return "scene";
  }
  return "?";
}

std::string SizeText(const PackItemInfo& item) {
  if (item.kind == PackItemKind::Scene) return "3DS";
  return std::to_string(item.width) + " x " + std::to_string(item.height);
}

TEST(InvitationReference, ItemTableIsThePacksTable) {
  const auto rows = TableRows(IsNumber);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPackItemCount)) << "item lines in " << kPage;
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& item = kPackItems[i];
    const auto& row = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), 6u) << "line of item " << i + 1;
    SCOPED_TRACE(item.name);
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1], item.name);
    EXPECT_EQ(row[2], KindText(item));
    EXPECT_EQ(row[3], SizeText(item));
    EXPECT_EQ(row[4], std::to_string(item.item.size));
    EXPECT_EQ(row[5], std::to_string(item.item.offset));
  }
}

TEST(InvitationReference, SectionTableIsThePaintersRows) {
  const auto rows = TableRows(IsFKey);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSectionCount)) << "F key lines in " << kPage;
  for (int i = 0; i < kSectionCount; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), 2u);
    // The key's name built by appending: GCC 12 warns wrongly (-Wrestrict) on literal + string.
    std::string key = "F";
    key += std::to_string(i + 1);
    EXPECT_EQ(row[0], key);
    EXPECT_EQ(row[1], std::to_string(kSectionRows[i])) << row[0];
  }
}

}  // namespace
