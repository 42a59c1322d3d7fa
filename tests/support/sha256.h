#pragma once
// SHA-256 (FIPS 180-4), for the tests that hold the content's bytes: the same digest that
// coreutils' sha256sum prints, so that tests/golden/regenerate.sh can write the table with it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// The digest of `size` bytes at `data` as 64 lower-case hex digits.
std::string Sha256Hex(const uint8_t* data, std::size_t size);

}  // namespace testsupport
