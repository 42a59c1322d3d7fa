/*
 * Writes a byte vector to a file in one go; a failed close counts as failure.
 */
#include "seed_file.h"

#include <cstdio>

bool WriteSeedFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}
