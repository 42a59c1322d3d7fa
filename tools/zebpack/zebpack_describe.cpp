// What extract writes beside the items: the manifest that builds the same pack again, and a
// description an author edits into an invitation of their own.
#include <cstdio>

#include "zebpack.h"

namespace {

const char* Extension(int index) { return kPackItems[index].kind == PackItemKind::Scene ? ".3ds" : ".bmp"; }

void WriteText(const std::string& path, const std::string& text) {
  WriteFileAtomically(path, Bytes(text.begin(), text.end()));
}

// "Name = NN-Name.bmp" (or .3ds) for every item. The BMP files are taken byte for byte and the
// scenes padded to the same item, so these lines give the pack they came from.
std::string ItemLines() {
  std::string text;
  for (int i = 0; i < kPackItemCount; ++i)
    text += std::string(kPackItems[i].name) + " = " + ExtractedItemFile(i, Extension(i)) + "\n";
  return text;
}

constexpr const char* kDescriptionHead =
    "# An invitation's description, written by zebpack extract: every item is the extracted one, so\n"
    "#   zebpack make pack.invitation -o pelsark.\n"
    "# makes the same pack. Make it yours: delete an item's line to have it painted from the words\n"
    "# below in the show's look, or name a picture (PNG, the item's size) or a scene (3DS) of your\n"
    "# own in its place. One 'Key = value' a line; '#' begins a comment line; files are relative\n"
    "# to this file's folder.\n"
    "#\n"
    "# The words the painted items need (plain ASCII; see zebpack(1) or the README):\n"
    "# Name = ZEB '98                          the chrome letters: title, caption, panel, closing\n"
    "# Dates = 11-13 APRIL 1998\n"
    "# Place = DIEPPE\n"
    "# Country = FRANCE\n"
    "# Tagline = PC DEMO PARTY                 the ring caption's third line\n"
    "# Farewell = SEE YOU AT                   above the name in the closing\n"
    "# Competitions = DEMO 64K 4K GFX MUSIC WILD\n"
    "# Text = invitation.txt                   the marked-up text (as the release's invitation.txt)\n"
    "# ClosingText = closing.txt               the closing text, first line its heading\n"
    "# Module = tovranic.xm                    your music, written beside the pack\n"
    "\n";

}  // namespace

std::string ExtractedItemFile(int index, const char* extension) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d-", index + 1);
  return prefix + std::string(kPackItems[index].name) + extension;
}

void WriteExtractedManifests(const std::string& directory, const std::vector<std::string>& closingLines) {
  std::string closing;
  for (const std::string& line : closingLines) closing += line + "\n";
  WriteText(directory + "/pack.manifest",
            "# The extracted pack's items. Build the same pack with: zebpack build pack.manifest -o pelsark.\n" +
                ItemLines() + closing);
  WriteText(directory + "/pack.invitation", kDescriptionHead + ItemLines() + closing);
}
