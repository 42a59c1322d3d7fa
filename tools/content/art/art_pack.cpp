// The pack's items painted one at a time into a folder, as zebpack make builds the pack from.
#include <fstream>

#include "art.h"

namespace {

// The size must match the item exactly and is checked before the file is opened, so a picture of
// the wrong size writes nothing. WritePng reports failure as text, which is turned into an
// ArtError here.
void SavePicture(const PaintedItem& item, const std::string& folder, const Image& im) {
  if (im.width != item.width || im.height != item.height)
    throw ArtError{std::string(item.name) + ": painted " + std::to_string(im.width) + "x" + std::to_string(im.height) +
                   ", the pack needs " + std::to_string(item.width) + "x" + std::to_string(item.height)};
  const std::string err = WritePng(im, folder + "/" + item.file);
  if (!err.empty()) throw ArtError{err};
}

// Unlike a picture's size, `room` is an upper limit: a smaller scene passes and is written at its
// own length.
void SaveScene(const PaintedItem& item, const std::string& folder, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > item.room)
    throw ArtError{std::string(item.name) + ": " + std::to_string(bytes.size()) + " bytes, the pack has room for " +
                   std::to_string(item.room)};
  WriteFileBytes(folder + "/" + item.file, bytes);
}

// Lets callers pass a null invitation as long as they paint only items without its text; the
// returned reference is to the caller's object.
const Invitation& Needed(const Invitation* inv, const PaintedItem& item) {
  if (inv == nullptr) throw ArtError{std::string(item.name) + " paints the invitation text, which was not read"};
  return *inv;
}

// Only the BrowserPanel and BrowserText branches ask for the invitation. A new picture item needs
// a branch here, or it ends in the throw.
Image PaintPicture(ArtContext& ctx, const PaintedItem& item, const PartyWords& words, const Invitation* inv) {
  const std::string name = item.name;
  if (name == "RingCaption") return PaintRingCaption(ctx, words);
  if (name == "BrowserBackground") return PaintBrowserBackground();
  if (name == "ClosingTexture") return PaintClosingTexture();
  if (name == "ClosingOverlay") return PaintClosingOverlay(ctx, words);
  if (name == "RingTexture") return PaintRingTexture();
  if (name == "BrowserPanel") return PaintBrowserPanel(ctx, words, Needed(inv, item));
  if (name == "BrowserText") return PaintBrowserText(ctx, Needed(inv, item));
  if (name == "TitleBackground") return PaintTitleBackground();
  if (name == "TitleSheet") return PaintTitleSheet(ctx, words.name);
  throw ArtError{"no painter for " + name};
}

}  // namespace

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the data, and a failed open, write or close leaves the stream
  // in a failed state, so one check covers all three.
  out.close();
  if (!out) throw ArtError{"cannot write " + path};
}

void PaintItem(ArtContext& ctx, const PaintedItem& item, const PartyWords& words, const Invitation* inv,
               const std::string& folder) {
  // The two scenes are byte blobs and branch off first; any other name is treated as a picture,
  // and an unknown one throws before a file is created.
  const std::string name = item.name;
  if (name == "RingSceneFile") return SaveScene(item, folder, BuildRingScene());
  if (name == "ClosingSceneFile") return SaveScene(item, folder, BuildClosingScene());
  SavePicture(item, folder, PaintPicture(ctx, item, words, inv));
}
