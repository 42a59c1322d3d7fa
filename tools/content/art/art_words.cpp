// The author's words in the pictures: the fonts they are drawn with, and the checks that each
// phrase fits its place, which say how much to cut when one does not.
#include <algorithm>

#include "art.h"

namespace {

// The fewest characters to drop from the end of `text` so that `fits` holds for the rest (with
// no space at its end, as an author would write it).
template <typename Fits>
size_t CharactersToCut(const std::string& text, Fits fits) {
  // Shorter cuts are tried first, so the first rest that fits gives the fewest characters. The
  // loop stops short of the whole text, and a rest of nothing but spaces is never passed to
  // `fits`.
  for (size_t cut = 1; cut < text.size(); ++cut) {
    // Spaces trimmed here are not added to the count: "AB CD" cut by 2 leaves "AB ", is measured
    // as "AB", and still returns 2.
    std::string rest = text.substr(0, text.size() - cut);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    if (!rest.empty() && fits(rest)) return cut;
  }
  // No beginning of the text fits, so all of it has to go.
  return text.size();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Characters(size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

}  // namespace

// Needs `ctx.library` opened and `ctx.fontDir` set; a font that fails to open ends in an ArtError,
// not a return value.
Font LoadFont(ArtContext& ctx, const std::string& file, int pixelSize) {
  Font f;
  const std::string err = OpenFont(ctx.library, ctx.fontDir + "/" + file, pixelSize, f);
  if (!err.empty()) throw ArtError{err};
  return f;
}

std::string Where(const Words& words) { return words.file + ":" + std::to_string(words.line) + ": " + words.key; }

// Empty parts are skipped before the separator is added, so none is doubled or left at an end. The
// result takes the file and line of the first part with text.
Words Joined(const std::vector<const Words*>& parts, const std::string& separator) {
  Words joined;
  std::vector<std::string> keys;
  for (const Words* part : parts) {
    if (part->text.empty()) continue;
    if (keys.empty()) {
      joined.file = part->file;
      joined.line = part->line;
    } else {
      joined.text += separator;
    }
    joined.text += part->text;
    keys.push_back(part->key);
  }
  // Keys a, b and c become "a, b and c"; two become "a and b", one stands alone.
  for (size_t i = 0; i < keys.size(); ++i)
    joined.key += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
  return joined;
}

// Sizes are tried from the largest down, so the first that fits is the biggest possible; both
// limits are inclusive.
Mask FitLogo(ArtContext& ctx, const Words& words, int maxSize, int minSize, int maxWidth, int maxHeight,
             const std::string& what) {
  Mask shape;
  for (int size = maxSize; size >= minSize; --size) {
    shape = LogoMask(ctx, words.text, size, -1);
    if (shape.width <= maxWidth && shape.height <= maxHeight) return shape;
  }
  // `shape` still holds the last size tried, `minSize`, so the size in the message and the cut are
  // measured alike.
  const size_t cut = CharactersToCut(words.text, [&](const std::string& shorter) {
    const Mask m = LogoMask(ctx, shorter, minSize, -1);
    return m.width <= maxWidth && m.height <= maxHeight;
  });
  const std::string room = maxHeight == kAnyHeight ? std::to_string(maxWidth) + " pixels"
                                                   : std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + " pixels";
  throw ArtError{Where(words) + ": " + Quoted(words.text) + " is " + std::to_string(shape.width) + " x " +
                 std::to_string(shape.height) + " pixels even in the smallest letters of " + what + ", which has room for " +
                 room + "; cut " + Characters(cut)};
}

void CheckFits(const Font& font, const Words& words, int letterSpacing, int width, const std::string& what,
               std::string (*drawn)(const std::string&)) {
  // `drawn`, which may be null, is applied only for measuring, so the cut counts characters of the
  // author's text, not of the drawn one.
  const auto measure = [&](const std::string& text) { return MeasureText(font, drawn ? drawn(text) : text, letterSpacing); };
  const int measured = measure(words.text);
  if (measured <= width) return;
  const size_t cut = CharactersToCut(words.text, [&](const std::string& shorter) { return measure(shorter) <= width; });
  throw ArtError{Where(words) + ": " + Quoted(words.text) + " is " + std::to_string(measured) + " pixels wide, " + what +
                 " has room for " + std::to_string(width) + "; cut " + Characters(cut)};
}
