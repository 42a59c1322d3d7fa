// zebpagekeys: the show's keys by their DOM names (ShowDomKeys, src/host/browserinput.cpp)
// for the page's contract, written as a CMake file that sets ZEB_SHOW_KEYS to them as a
// JavaScript list's items ('Escape', 'F1', ...). web/site.cmake runs it (under node) and
// web/page-keys.cmake fills web/page/zeb-contract.js in with it, so the page's list of keys it
// keeps from the browser is the show's own.
//   zebpagekeys OUT.cmake
#include <cstdio>
#include <string>
#include <string_view>

#include "host/browserinput.h"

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
  const bool written = std::fprintf(out, "set(ZEB_SHOW_KEYS \"%s\")\n", items.c_str()) > 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "zebpagekeys: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
