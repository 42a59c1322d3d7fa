// zebpagekeys: what the page's contract takes from the show's own tables, written as a CMake
// file: the show's keys by their DOM names (ShowDomKeys, src/host/browserinput.cpp) as a
// JavaScript list's items ('Escape', 'F1', ...) in ZEB_SHOW_KEYS; the pack's closing item's
// layout (src/resources/pack.h) in ZEB_CLOSING_*; and code page 437 as the console shows it
// (Cp437ToUtf8), a JavaScript string of 256 escaped characters, in ZEB_CP437. web/site.cmake
// runs it (under node) and web/page-keys.cmake fills web/page/zeb-contract.js in with it, so the
// page keeps the show's keys from the browser and reads a pack's name as the show does.
//   zebpagekeys OUT.cmake
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/browserinput.h"
#include "machine/console.h"
#include "resources/pack.h"

namespace {

// The list's text, or an empty one (after a message) when a name is not a key the host knows.
std::string KeyItems() {
  std::string items;
  for (const std::string_view name : ShowDomKeys()) {
    int usage = 0;
    if (!UsbUsageFromDomCode(name, &usage)) {
      std::fprintf(stderr, "zebpagekeys: the show's key '%.*s' is not a DOM key the host knows\n",
                   static_cast<int>(name.size()), name.data());
      return {};
    }
    if (!items.empty()) items += ", ";
    items += "'";
    items += name;
    items += "'";
  }
  return items;
}

// One UTF-8 character's code point (the table's characters are all in the Basic Multilingual
// Plane, at most three bytes).
uint32_t CodePoint(const std::string& utf8) {
  const auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return b(0);
  if (utf8.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

// Code page 437 as \uXXXX escapes, byte 0 first (CMake keeps the backslashes doubled).
std::string Cp437Escapes() {
  std::string out;
  for (int byte = 0; byte < 256; ++byte) {
    char escape[16];
    const uint32_t code = CodePoint(Cp437ToUtf8(std::string(1, static_cast<char>(byte))));
    std::snprintf(escape, sizeof escape, "\\\\u%04X", static_cast<unsigned>(code));
    out += escape;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zebpagekeys OUT.cmake\n");
    return 2;
  }
  const std::string items = KeyItems();
  if (items.empty()) return 1;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "zebpagekeys: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool written =
      std::fprintf(out,
                   "set(ZEB_SHOW_KEYS \"%s\")\nset(ZEB_CLOSING_OFFSET %d)\nset(ZEB_CLOSING_TAG \"%.8s\")\n"
                   "set(ZEB_CLOSING_HEADER %zu)\nset(ZEB_CLOSING_NAME_MAX %zu)\nset(ZEB_CP437 \"%s\")\n",
                   items.c_str(), kDataPackSize, kClosingItemTag, kClosingItemHeader, kClosingNameMaxLength,
                   Cp437Escapes().c_str()) > 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "zebpagekeys: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
