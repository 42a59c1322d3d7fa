#pragma once
// The show's painters (the library zeb_art): every picture of the data pack, its two 3D scenes
// and the show's icon. zebpack make paints an invitation's pack with them from its description's
// words; zebart paints the icon.
#include <cstdint>
#include <string>
#include <vector>

#include "art_font.h"
#include "art_image.h"

// Any failure while painting: one message (the program that paints stops with status 1).
struct ArtError {
  std::string message;
};

struct ArtContext {
  std::string fontDir;
  FontLibrary library;
  bool verbose = false;
};
// Opens one of the DejaVu faces (file name inside the font folder) at a pixel size; throws
// ArtError when it is missing. The caller closes it.
Font LoadFont(ArtContext& ctx, const std::string& file, int pixelSize);
// The DejaVu faces the painters open, in the folder ArtContext names.
inline constexpr const char* kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                                             "DejaVuSerif-Bold.ttf"};

// One phrase an author wrote, and where: FILE:LINE: KEY begins the fit checks' messages.
struct Words {
  std::string text;
  std::string file;
  int line = 0;
  std::string key;
};
std::string Where(const Words& words);
// The words the pictures paint besides the invitation text: the name in chrome letters (title,
// caption, panel, closing), the dates and the place (caption, panel, closing strip), the
// caption's third line, the closing's line above the name and its competitions strip.
struct PartyWords {
  Words name, dates, place, country, tagline, farewell, competitions;
};
// The parts that are not empty, joined by `separator`; where: the first part's line, every
// part's key.
Words Joined(const std::vector<const Words*>& parts, const std::string& separator);
// Letter heights no limit holds (a logo bounded by its width only).
inline constexpr int kAnyHeight = 1 << 20;
// The largest chrome lettering of `words`, from maxSize down to minSize pixels, that fits
// maxWidth x maxHeight; throws ArtError saying how many characters to cut when even minSize
// does not fit `what`.
Mask FitLogo(ArtContext& ctx, const Words& words, int maxSize, int minSize, int maxWidth, int maxHeight,
             const std::string& what);
// Throws ArtError saying how many characters to cut when `words` in `font` (with letter
// spacing) is wider than `width` pixels, the room of `what`; `drawn`, when given, makes the
// text drawn of the words as written.
void CheckFits(const Font& font, const Words& words, int letterSpacing, int width, const std::string& what,
               std::string (*drawn)(const std::string&) = nullptr);

// The rows of the invitation text that the browser's F1..F8 keys jump to: each section's
// heading must start there.
inline constexpr int kSectionCount = 8;
inline constexpr int kSectionRows[kSectionCount] = {5, 218, 738, 1170, 1362, 1582, 1888, 2517};
inline constexpr int kTextWidth = 200, kTextHeight = 2720;
// "F1" .. "F8" for section index 0 .. 7.
std::string KeyName(int section);

// One line of the invitation as written in invitation.txt (see the file's own header).
enum class LineKind { Paragraph, Bullet, Sub, Mono, Centre, Blank };
struct InvitationLine {
  LineKind kind;
  std::string text;
  int sourceLine;
};
struct InvitationSection {
  std::string title;      // heading shown in the text
  std::string panelName;  // short name in the panel's key legend
  std::vector<InvitationLine> lines;
  int sourceLine = 0;
};
struct Invitation {
  std::vector<InvitationSection> sections;
  std::string file;  // the file's name as the messages give it
};
Invitation ParseInvitation(const std::string& text, const std::string& file);

// The invitation's drop shadow under the title logo, in sheet pixels: a logo pixel (lx, ly)
// darkens mask pixel (lx + 10 + dx, ly + 8 + dy); the 10 and 8 come from the two rectangles'
// rest positions on screen (logo at 45, 55; shadow at 35, 47).
inline constexpr int kShadowDropX = 5, kShadowDropY = 6;
inline constexpr int kSheetMaskTop = 73;

Image PaintTitleBackground();
Image PaintTitleSheet(ArtContext& ctx, const Words& name);
Image PaintBrowserBackground();
Image PaintBrowserPanel(ArtContext& ctx, const PartyWords& words, const Invitation& inv);
Image PaintBrowserText(ArtContext& ctx, const Invitation& inv);
Image PaintRingCaption(ArtContext& ctx, const PartyWords& words);
Image PaintClosingOverlay(ArtContext& ctx, const PartyWords& words);
Image PaintRingTexture();
Image PaintClosingTexture();
// The show's icon, size x size (not part of the pack): the menu's entry, the Windows programs'
// icon and the page's.
Image PaintIcon(ArtContext& ctx, int size);
// The sizes zebart paints it at: zeb98-icon-SIZE.png each, and zeb98-icon.png at 64.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 180, 192, 256, 512};

// The chrome logo lettering shared by the title sheet, the caption and the closing overlay:
// a coverage mask of the text and its metallic colouring.
Mask LogoMask(ArtContext& ctx, const std::string& text, int pixelSize, int letterSpacing);
// Paints chrome letters of `shape` into `im` at (x, y): bevelled, environment-mapped metal
// with a highlight; `glow` adds a soft coloured halo around them.
void PaintChrome(Image& im, const Mask& shape, int x, int y, float bevelRadius, Rgb glow);

// Reduces a picture to at most maxColours colours (libimagequant, fixed settings).
void ReduceColours(Image& im, int maxColours, bool dither);

std::vector<uint8_t> BuildRingScene();
std::vector<uint8_t> BuildClosingScene();

// The pack's eleven items as the painters make them, in pack order: the manifest's name, the
// file painted, the picture's size in the pack (0 for the scenes) or the scene's room, and
// whether the pack may dither it (off where exact values or crisp text matter).
struct PaintedItem {
  const char* name;
  const char* file;
  int width, height;
  size_t room;
  bool dither;
  bool fromWords;  // paints the party's words or the invitation text
};
inline constexpr PaintedItem kPaintedItems[] = {
    {"RingCaption", "ring_caption.png", 132, 100, 0, false, true},
    {"BrowserBackground", "browser_background.png", 320, 200, 0, true, false},
    {"ClosingTexture", "closing_texture.png", 256, 256, 0, true, false},
    {"ClosingSceneFile", "closing_scene.3ds", 0, 0, 40552, false, false},
    {"ClosingOverlay", "closing_overlay.png", 320, 200, 0, false, true},
    {"RingTexture", "ring_texture.png", 256, 256, 0, true, false},
    {"RingSceneFile", "ring_scene.3ds", 0, 0, 12999, false, false},
    {"BrowserPanel", "browser_panel.png", 180, 200, 0, false, true},
    {"BrowserText", "browser_text.png", 200, 2720, 0, false, true},
    {"TitleBackground", "title_background.png", 320, 200, 0, true, false},
    {"TitleSheet", "title_sheet.png", 320, 200, 0, false, true},
};
// Paints one item into folder/item.file (a PNG, or the scene's .3ds); the panel and the text
// need the invitation (`inv` not null). Throws ArtError when the result does not fit its item.
void PaintItem(ArtContext& ctx, const PaintedItem& item, const PartyWords& words, const Invitation* inv,
               const std::string& folder);
// Writes bytes to a file whole; throws ArtError when it cannot.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
