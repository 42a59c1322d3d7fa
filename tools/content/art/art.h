#pragma once
// zebart: paints the show's default pictures, writes its two 3D scenes and the
// manifest from which zebpack builds the data pack.
#include <cstdint>
#include <string>
#include <vector>

#include "art_font.h"
#include "art_image.h"

// Any failure while making the content: one message, zebart exits with status 1.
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
};
Invitation ParseInvitation(const std::string& text);

// The invitation's drop shadow under the title logo, in sheet pixels: a logo pixel (lx, ly)
// darkens mask pixel (lx + 10 + dx, ly + 8 + dy); the 10 and 8 come from the two rectangles'
// rest positions on screen (logo at 45, 55; shadow at 35, 47).
inline constexpr int kShadowDropX = 5, kShadowDropY = 6;
inline constexpr int kSheetMaskTop = 73;

Image PaintTitleBackground();
Image PaintTitleSheet(ArtContext& ctx);
Image PaintBrowserBackground();
Image PaintBrowserPanel(ArtContext& ctx, const Invitation& inv);
Image PaintBrowserText(ArtContext& ctx, const Invitation& inv);
Image PaintRingCaption(ArtContext& ctx);
Image PaintClosingOverlay(ArtContext& ctx);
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
