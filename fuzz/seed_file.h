#pragma once
// Writing one seed of a fuzzer's corpus, shared by the seed programs.
#include <cstdint>
#include <string>
#include <vector>

// `bytes` to `path`, replacing it; false when the file cannot be written whole.
bool WriteSeedFile(const std::string& path, const std::vector<uint8_t>& bytes);
