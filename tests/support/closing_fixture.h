#pragma once
// The pack's closing item for the tests: a sample of words, the item encoded independently of
// the show's encoder, and the table of damaged items that the show, zebpack list and the decoder
// must each refuse with the same reason.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/pack.h"

namespace closingtest {

// A name and a text that use the whole code page's range: letters of the upper half, box
// characters, a blank line among the lines.
ClosingWords SampleWords();
// The item's bytes laid out field by field from pack.h's table (not by EncodeClosingItem).
std::vector<uint8_t> LayOut(const std::string& name, const std::string& text);

struct Damage {
  const char* label;
  std::vector<uint8_t> item;  // the bytes after the eleven items
  std::string reason;         // what the show's message gives in its parentheses
};
// Tagged items that are damaged: truncated, lengths past the end, bytes after the text,
// non-printable bytes, 26 lines, 81 columns, a longer name than the item takes, no heading, no
// last line end, more bytes than any closing item.
std::vector<Damage> Damages();
// Bytes after the eleven items that are no closing item (no tag): the show and zebpack ignore
// them, as they did before the item; the decoder, handed them, refuses them with `reason`.
std::vector<Damage> UntaggedTails();

// The show's closing text for `words` as standard output carries it (UTF-8): the heading, its
// underline of C4h, a blank line, the lines after it.
std::string PrintedText(const ClosingWords& words);

}  // namespace closingtest
