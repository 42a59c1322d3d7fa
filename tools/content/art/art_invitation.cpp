// The invitation text: parsing the marked-up text (as assets/invitation.txt) and laying it out in the tall text column, each
// section's heading at the row its F key jumps to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "art.h"

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  throw ArtError{file + ":" + std::to_string(line) + ": " + what};
}

// "= TITLE [PANEL NAME]": the panel name is optional and defaults to the title.
InvitationSection ParseHeading(const std::string& body, const std::string& file, int line) {
  InvitationSection s;
  s.sourceLine = line;
  const size_t open = body.find('[');
  if (open == std::string::npos) {
    s.title = Trim(body);
    s.panelName = s.title;
  } else {
    const size_t close = body.find(']', open);
    if (close == std::string::npos) Fail(file, line, "heading has '[' without ']'");
    s.title = Trim(body.substr(0, open));
    s.panelName = Trim(body.substr(open + 1, close - open - 1));
  }
  if (s.title.empty() || s.panelName.empty()) Fail(file, line, "empty section heading");
  return s;
}

}  // namespace

std::string KeyName(int section) {
  std::string key(1, 'F');
  key += std::to_string(section + 1);
  return key;
}

Invitation ParseInvitation(const std::string& text, const std::string& file) {
  Invitation inv;
  inv.file = file;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    for (unsigned char c : raw)
      if (c >= 0x80 || (c < 0x20 && c != '\t')) Fail(file, lineNo, "only plain ASCII text is drawn");
    // Comments are '#' alone or followed by a space, so a line of text may begin with #zeb98.
    if (raw == "#" || raw.rfind("# ", 0) == 0) continue;
    if (!raw.empty() && raw[0] == '=') {
      inv.sections.push_back(ParseHeading(raw.substr(1), file, lineNo));
      continue;
    }
    const std::string t = Trim(raw);
    if (inv.sections.empty()) {
      if (t.empty()) continue;
      Fail(file, lineNo, "text before the first section heading");
    }
    auto& lines = inv.sections.back().lines;
    if (t.empty()) {
      if (!lines.empty() && lines.back().kind != LineKind::Blank) lines.push_back({LineKind::Blank, {}, lineNo});
      continue;
    }
    const char tag = raw[0];
    const std::string rest = raw.size() > 1 ? raw.substr(raw[1] == ' ' ? 2 : 1) : std::string();
    if (tag == '+') {
      lines.push_back({LineKind::Sub, Trim(rest), lineNo});
    } else if (tag == '|') {
      lines.push_back({LineKind::Mono, rest, lineNo});
    } else if (tag == '>') {
      lines.push_back({LineKind::Centre, Trim(rest), lineNo});
    } else if (tag == '*') {
      lines.push_back({LineKind::Bullet, Trim(rest), lineNo});
    } else if (!lines.empty() && (lines.back().kind == LineKind::Paragraph || lines.back().kind == LineKind::Bullet) &&
               (raw[0] == ' ' || lines.back().kind == LineKind::Paragraph)) {
      // Continuation: paragraph lines join; an indented line continues a bullet.
      lines.back().text += " " + t;
    } else {
      lines.push_back({LineKind::Paragraph, t, lineNo});
    }
  }
  if (static_cast<int>(inv.sections.size()) != kSectionCount)
    throw ArtError{file + ": needs exactly " + std::to_string(kSectionCount) + " sections (one per F key), found " +
                   std::to_string(inv.sections.size())};
  return inv;
}

namespace {

// Layout of the column: fonts, spacing and colours of each kind of line.
constexpr int kMarginLeft = 5, kMarginRight = 4;
constexpr int kUsable = kTextWidth - kMarginLeft - kMarginRight;
constexpr int kHeadingBar = 17;     // rows of the heading's copper bar, from the section's start row
constexpr int kAfterHeading = 5;    // blank rows under the bar
constexpr int kParagraphGap = 4;    // blank rows between paragraphs
constexpr int kSubGapAbove = 3;
constexpr int kBulletIndent = 10;
constexpr int kClearance = 4;       // rows kept blank above the next section's start

struct TextFonts {
  Font body, sub, mono, heading;
};

struct Column {
  Image im;
  Mask body, sub, mono, heading;
};

// Splits text into lines no wider than `width` pixels, breaking at spaces.
std::vector<std::string> Wrap(const Font& font, const std::string& text, int width, const std::string& file,
                              int lineNo) {
  std::vector<std::string> out;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (MeasureText(font, candidate) <= width) {
      line = candidate;
      continue;
    }
    CheckFits(font, Words{word, file, lineNo, "a word"}, 0, width, "the text column");
    out.push_back(line);
    line = word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The heading: a copper bar (dark red to gold and back, with a bright rim) across the column,
// the title in white bold over it and the key name at the right end.
void DrawHeadingBar(Column& col, const TextFonts& f, const std::string& file, const InvitationSection& s, int index,
                    int top) {
  const std::vector<RampStop> copper = {{0.0f, Hex(0x1a0400)}, {0.25f, Hex(0x8a2a04)}, {0.5f, Hex(0xf0a030)},
                                        {0.75f, Hex(0x8a2a04)}, {1.0f, Hex(0x1a0400)}};
  for (int y = 0; y < kHeadingBar; ++y) {
    const Rgb c = SampleRamp(copper, (static_cast<float>(y) + 0.5f) / static_cast<float>(kHeadingBar));
    for (int x = 0; x < kTextWidth; ++x) {
      // Fades toward the right so the key name reads; a scanline darkening every other row.
      const float fx = 1.0f - 0.55f * static_cast<float>(x) / static_cast<float>(kTextWidth);
      const float scan = (y % 2 == 1) ? 0.82f : 1.0f;
      At(col.im, x, top + y) = c * (fx * scan * 0.62f);
    }
  }
  const int baseline = top + (kHeadingBar + f.heading.ascender - f.heading.descender) / 2;
  const std::string key = KeyName(index);
  // The title ends a little before the key name at the bar's right end.
  CheckFits(f.heading, Words{s.title, file, s.sourceLine, "the heading of section " + key}, 1,
            kUsable - MeasureText(f.sub, key) - 6, "the heading's bar");
  DrawText(f.heading, s.title, kMarginLeft, baseline, col.heading, 1);
  DrawText(f.sub, key, kTextWidth - kMarginRight - MeasureText(f.sub, key), baseline, col.sub);
}

// Lays out one section from its start row; returns the first row after its last line.
int LayOutSection(Column& col, const TextFonts& f, const std::string& file, const InvitationSection& s, int index,
                  int top) {
  DrawHeadingBar(col, f, file, s, index, top);
  int y = top + kHeadingBar + kAfterHeading;
  const int bodyStep = f.body.lineHeight;
  for (const InvitationLine& line : s.lines) {
    switch (line.kind) {
      case LineKind::Blank:
        y += kParagraphGap;
        break;
      case LineKind::Sub:
        y += kSubGapAbove;
        DrawText(f.sub, line.text, kMarginLeft, y + f.sub.ascender, col.sub);
        y += f.sub.lineHeight + 1;
        break;
      case LineKind::Mono:
        CheckFits(f.mono, Words{line.text, file, line.sourceLine, "a table line"}, 0, kUsable, "the text column");
        DrawText(f.mono, line.text, kMarginLeft, y + f.mono.ascender, col.mono);
        y += f.mono.lineHeight;
        break;
      case LineKind::Centre: {
        CheckFits(f.sub, Words{line.text, file, line.sourceLine, "a centred line"}, 0, kUsable, "the text column");
        const int w = MeasureText(f.sub, line.text);
        DrawText(f.sub, line.text, (kTextWidth - w) / 2, y + f.sub.ascender, col.sub);
        y += f.sub.lineHeight;
        break;
      }
      case LineKind::Paragraph:
        for (const std::string& l : Wrap(f.body, line.text, kUsable, file, line.sourceLine)) {
          DrawText(f.body, l, kMarginLeft, y + f.body.ascender, col.body);
          y += bodyStep;
        }
        break;
      case LineKind::Bullet: {
        // A small diamond marks the item; wrapped lines hang under the first word.
        const int cy = y + f.body.ascender - f.body.ascender / 3;
        // (Below the column's end only where a section already runs too long: not drawn.)
        for (int d = -2; d <= 2 && cy + 2 < kTextHeight; ++d)
          for (int e = -(2 - std::abs(d)); e <= 2 - std::abs(d); ++e) At(col.sub, kMarginLeft + 3 + e, cy + d) = 1.0f;
        for (const std::string& l : Wrap(f.body, line.text, kUsable - kBulletIndent, file, line.sourceLine)) {
          DrawText(f.body, l, kMarginLeft + kBulletIndent, y + f.body.ascender, col.body);
          y += bodyStep;
        }
        break;
      }
    }
  }
  return y;
}

}  // namespace

Image PaintBrowserText(ArtContext& ctx, const Invitation& inv) {
  TextFonts f{LoadFont(ctx, "DejaVuSans.ttf", 11), LoadFont(ctx, "DejaVuSans-Bold.ttf", 11),
              LoadFont(ctx, "DejaVuSansMono.ttf", 10), LoadFont(ctx, "DejaVuSans-Bold.ttf", 12)};
  Column col{MakeImage(kTextWidth, kTextHeight), MakeMask(kTextWidth, kTextHeight), MakeMask(kTextWidth, kTextHeight),
             MakeMask(kTextWidth, kTextHeight), MakeMask(kTextWidth, kTextHeight)};
  std::string overflow;
  for (int i = 0; i < kSectionCount; ++i) {
    const InvitationSection& s = inv.sections[static_cast<size_t>(i)];
    const int top = kSectionRows[i];
    const int limit = (i + 1 < kSectionCount ? kSectionRows[i + 1] : kTextHeight) - kClearance;
    const int end = LayOutSection(col, f, inv.file, s, i, top);
    if (ctx.verbose)
      std::printf("%s: F%d %-14s rows %4d..%4d, %3d rows spare\n", inv.file.c_str(), i + 1, s.title.c_str(), top, end - 1, limit - end);
    if (end > limit)
      overflow += inv.file + ":" + std::to_string(s.sourceLine) + ": section F" + std::to_string(i + 1) + " (" + s.title +
                  ") needs " + std::to_string(end - top) + " rows but only " + std::to_string(limit - top) +
                  " fit before row " + std::to_string(limit + kClearance) + "; shorten it by " +
                  std::to_string(end - limit) + " rows\n";
  }
  CloseFont(f.body);
  CloseFont(f.sub);
  CloseFont(f.mono);
  CloseFont(f.heading);
  if (!overflow.empty()) {
    overflow.pop_back();
    throw ArtError{overflow};
  }
  // Light text on black: body a cool white, subheadings gold, tables pale cyan, headings white.
  PaintMask(col.im, col.body, 0, 0, Hex(0xc8d0e0));
  PaintMask(col.im, col.sub, 0, 0, Hex(0xffd060));
  PaintMask(col.im, col.mono, 0, 0, Hex(0x90e0f0));
  PaintMask(col.im, col.heading, 0, 0, Hex(0xffffff));
  SnapTo555(col.im);
  return col.im;
}
