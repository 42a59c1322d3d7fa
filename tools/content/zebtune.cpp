// zebtune OUT.xm: writes the show's music module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "xm/xmwriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zebtune OUT.xm\n");
    return 2;
  }
  // MakeShowTune runs inside the try as well, so an exception while building the tune ends in
  // status 1, just as a failed write does.
  try {
    if (!xm::WriteXmFile(xm::MakeShowTune(), argv[1])) {
      std::fprintf(stderr, "zebtune: cannot write %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zebtune: %s\n", e.what());
    return 1;
  }
  return 0;
}
