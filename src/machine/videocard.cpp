// The emulated video card with its video BIOS (int 10h with the VESA BIOS Extensions), the
// extender's DPMI services the video set-up needs, and the VGA DAC. Several cards can be chosen,
// so that every branch of the mode search is reachable.
#include "machine/videocard.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "machine/pcmemory.h"


uint8_t CardDac[kDacEntries * 3];
uint8_t CardMemory[kCardMemorySize];

namespace {
DisplayModeHook ModeHook = nullptr;
}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The cards

constexpr uint8_t kPackedPixel = 4;   // VBE memory models
constexpr uint8_t kDirectColour = 6;

struct VbeMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bitsPerPixel;
  uint8_t memoryModel;
  uint8_t redSize, redPosition, greenSize, greenPosition, blueSize, bluePosition;
  uint8_t reservedSize, reservedPosition;
};

constexpr VbeMode Packed8(uint16_t number, uint16_t width, uint16_t height) {
  return VbeMode{number, width, height, 8, kPackedPixel, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Blue in the low bits, then green, then red; whatever the masks leave of the pixel's bits is the
// reserved field on top (the 5:5:5 modes reported as 16 bits a pixel have one such bit).
constexpr VbeMode Direct(uint16_t number, uint16_t width, uint16_t height, uint8_t bitsPerPixel, uint8_t red,
                         uint8_t green, uint8_t blue) {
  const auto used = static_cast<uint8_t>(red + green + blue);
  const auto reserved = static_cast<uint8_t>(bitsPerPixel > used ? bitsPerPixel - used : 0);
  return VbeMode{number, width, height, bitsPerPixel, kDirectColour,
                 red, static_cast<uint8_t>(green + blue), green, blue, blue, 0,
                 reserved, reserved ? used : uint8_t{0}};
}

constexpr std::array kVbe20Modes{
    Packed8(0x100, 640, 400),          Packed8(0x101, 640, 480),
    Direct(0x10D, 320, 200, 16, 5, 5, 5),  // 15-bit colour reported as 16 bits a pixel, as many BIOSes do
    Direct(0x10E, 320, 200, 16, 5, 6, 5),  Direct(0x10F, 320, 200, 24, 8, 8, 8),
    Direct(0x110, 640, 480, 15, 5, 5, 5),  Direct(0x111, 640, 480, 16, 5, 6, 5),
    Direct(0x112, 640, 480, 24, 8, 8, 8),
};
constexpr std::array kVbe12Modes{
    Packed8(0x100, 640, 400),          Packed8(0x101, 640, 480),
    Direct(0x10D, 320, 200, 15, 5, 5, 5),  Direct(0x10E, 320, 200, 16, 5, 6, 5),
    Direct(0x10F, 320, 200, 24, 8, 8, 8),
};
constexpr std::array kRgb565Modes{
    Packed8(0x100, 640, 400),          Packed8(0x101, 640, 480),
    Direct(0x10E, 320, 200, 16, 5, 6, 5),  Direct(0x111, 640, 480, 16, 5, 6, 5),
    Direct(0x112, 640, 480, 24, 8, 8, 8),
};

struct CardModel {
  const char* name;
  uint16_t vbeVersion;  // 0: no VBE at all
  bool dosMemory;       // DPMI 0100h can succeed
  bool linearFrameBuffer;
  std::span<const VbeMode> modes;
};

constexpr std::array kCards{
    CardModel{"vbe20", 0x0200, true, true, kVbe20Modes},
    CardModel{"vga", 0x0000, true, false, {}},
    CardModel{"vbe12", 0x0102, true, false, kVbe12Modes},
    CardModel{"565", 0x0200, true, true, kRgb565Modes},
    CardModel{"nodosmem", 0x0200, false, true, kVbe20Modes},
};

// ---------------------------------------------------------------------------------------------
// The card's state

constexpr int kTextMode = 0x03;
constexpr int kVgaMode = 0x13;
constexpr int kVbeModeActive = -1;
constexpr std::size_t kTextMemorySize = 0x8000;
constexpr std::size_t kVgaMemorySize = 0x10000;

// DOS memory handed out by DPMI 0100h: the conventional memory a DOS program finds free above
// itself and below the VGA memory.
constexpr uint16_t kDosArenaFirstSegment = 0x1000;
constexpr uint16_t kDosArenaEndSegment = 0xA000;
constexpr std::size_t kMaxDosBlocks = 256;  // descriptors of the host's local table
constexpr uint16_t kFirstSelectorIndex = 32;
constexpr uint16_t kLdtUserSelector = 7;  // table indicator LDT, privilege level 3

struct DacPort {
  uint8_t index;
  uint8_t component;
};

struct CardState {
  const CardModel* model = &kCards[0];
  int biosMode = kTextMode;  // kVbeModeActive while a VBE mode is set
  const VbeMode* vbeMode = nullptr;
  DacPort dacWrite{}, dacRead{};
  uint16_t nextDosSegment = kDosArenaFirstSegment;
  std::size_t dosBlockCount = 0;
  std::array<uint16_t, kMaxDosBlocks> dosBlockSegments{};
};

constinit CardState Card;

// ---------------------------------------------------------------------------------------------
// Little-endian stores into a block of the first megabyte

void Put8(uint8_t* block, std::size_t offset, unsigned value) { block[offset] = static_cast<uint8_t>(value); }
void Put16(uint8_t* block, std::size_t offset, unsigned value) {
  block[offset] = static_cast<uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void Put32(uint8_t* block, std::size_t offset, uint32_t value) {
  Put16(block, offset, value & 0xFFFF);
  Put16(block, offset + 2, value >> 16);
}

const VbeMode* FindMode(uint16_t number) {
  for (const VbeMode& mode : Card.model->modes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

unsigned BytesPerPixel(const VbeMode& mode) { return (mode.bitsPerPixel + 7u) / 8u; }
unsigned BytesPerScanLine(const VbeMode& mode) { return mode.width * BytesPerPixel(mode); }

void SetAx(RealModeCallStructure* regs, uint16_t ax) { regs->eax = (regs->eax & 0xFFFF0000u) | ax; }

// ES:DI of the call as a pointer into the first megabyte, or nullptr when the block would run
// past its end.
uint8_t* BufferOf(const RealModeCallStructure& regs, std::size_t length) {
  const uint32_t linear = uint32_t{regs.es} * 16 + (regs.edi & 0xFFFF);
  return linear + length <= kConventionalMemorySize ? ConventionalMemory + linear : nullptr;
}

// A real-mode far pointer (offset in the low word, segment in the high word) to byte `offset`
// of the caller's buffer at ES:DI.
uint32_t FarPointerInto(const RealModeCallStructure& regs, std::size_t offset) {
  const uint32_t pointerOffset = ((regs.edi & 0xFFFF) + static_cast<uint32_t>(offset)) & 0xFFFF;
  return (uint32_t{regs.es} << 16) | pointerOffset;
}

// ---------------------------------------------------------------------------------------------
// Mode sets

void ClearCardMemory() { std::memset(CardMemory, 0, sizeof CardMemory); }

void ClearTextScreen() {
  // Spaces in light grey on black, the attribute the BIOS clears with.
  for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
    ConventionalMemory[kTextMemory + i] = 0x20;
    ConventionalMemory[kTextMemory + i + 1] = 0x07;
  }
}

struct Cursor {
  int column, row;
};

// Page 0's cursor as the BIOS data area holds it, kept on the screen whatever was stored there.
Cursor ReadCursor() {
  const int column = ConventionalMemory[kBiosCursorPosition];
  const int row = ConventionalMemory[kBiosCursorPosition + 1];
  return Cursor{column < kTextColumns ? column : kTextColumns - 1, row < kTextRows ? row : kTextRows - 1};
}

void WriteCursor(Cursor cursor) {
  ConventionalMemory[kBiosCursorPosition] = static_cast<uint8_t>(cursor.column);
  ConventionalMemory[kBiosCursorPosition + 1] = static_cast<uint8_t>(cursor.row);
}

uint8_t* TextCell(Cursor cursor) {
  return ConventionalMemory + kTextMemory + (std::size_t{2} * (cursor.row * kTextColumns + cursor.column));
}

// Rows 1 to 24 up a row; the last row blank in `attribute`.
void ScrollTextUp(uint8_t attribute) {
  constexpr std::size_t kRowBytes = 2 * kTextColumns;
  uint8_t* screen = ConventionalMemory + kTextMemory;
  std::memmove(screen, screen + kRowBytes, kRowBytes * (kTextRows - 1));
  uint8_t* last = screen + kRowBytes * (kTextRows - 1);
  for (std::size_t i = 0; i < kRowBytes; i += 2) {
    last[i] = 0x20;
    last[i + 1] = attribute;
  }
}

// A row down, scrolling when the cursor is on the last row.
Cursor LineFeed(Cursor cursor) {
  if (cursor.row + 1 < kTextRows) return Cursor{cursor.column, cursor.row + 1};
  ScrollTextUp(TextCell(cursor)[1]);
  return cursor;
}

Cursor Teletype(Cursor cursor, uint8_t character) {
  switch (character) {
    case 0x07: return cursor;
    case 0x08: return Cursor{cursor.column > 0 ? cursor.column - 1 : 0, cursor.row};
    case 0x0A: return LineFeed(cursor);
    case 0x0D: return Cursor{0, cursor.row};
    default: break;
  }
  TextCell(cursor)[0] = character;
  if (cursor.column + 1 < kTextColumns) return Cursor{cursor.column + 1, cursor.row};
  return LineFeed(Cursor{0, cursor.row});
}

void TellDisplayModeHook() {
  if (ModeHook != nullptr) ModeHook();
}

// AH=00h. Bit 7 of the mode keeps the screen memory as it is. Modes other than text mode 3 and
// mode 13h are not offered by this card and leave everything unchanged.
void SetBiosMode(uint8_t al) {
  const int mode = al & 0x7F;
  const bool keepMemory = (al & 0x80) != 0;
  if (mode != kTextMode && mode != kVgaMode) return;
  if (!keepMemory) {
    if (mode == kTextMode) ClearTextScreen();
    if (mode == kVgaMode) std::memset(ConventionalMemory + kVgaMemory, 0, kVgaMemorySize);
  }
  WriteCursor(Cursor{0, 0});
  Card.biosMode = mode;
  Card.vbeMode = nullptr;
  TellDisplayModeHook();
}

// AX=4F02h: D0-D8 the mode, D14 the linear frame buffer, D15 keep the memory; D9-D13 must be 0.
uint16_t SetVbeMode(uint16_t bx) {
  constexpr uint16_t kLinearBit = 0x4000, kKeepMemoryBit = 0x8000, kReservedBits = 0x3E00;
  const auto number = static_cast<uint16_t>(bx & 0x01FF);
  const bool linear = (bx & kLinearBit) != 0;
  if ((bx & kReservedBits) != 0) return 0x014F;
  if (number < 0x100) {
    if (linear || (number != kTextMode && number != kVgaMode)) return 0x014F;
    SetBiosMode(static_cast<uint8_t>(number | ((bx & kKeepMemoryBit) ? 0x80 : 0)));
    return 0x004F;
  }
  const VbeMode* mode = FindMode(number);
  if (mode == nullptr || (linear && !Card.model->linearFrameBuffer)) return 0x014F;
  if ((bx & kKeepMemoryBit) == 0) ClearCardMemory();
  Card.biosMode = kVbeModeActive;
  Card.vbeMode = mode;
  TellDisplayModeHook();
  return 0x004F;
}

// ---------------------------------------------------------------------------------------------
// VBE information blocks

constexpr std::string_view kOemString = "zeb98 emulated video BIOS";
constexpr std::string_view kOemVendor = "zeb98";
constexpr std::string_view kOemProduct = "Emulated SVGA";
constexpr std::string_view kOemRevision = "1.0";
constexpr std::size_t kModeListOffset = 34;  // the reserved area of the controller block

// Write a zero-terminated string at `*cursor` and return a far pointer to it.
uint32_t PutString(const RealModeCallStructure& regs, uint8_t* block, std::size_t* cursor, std::string_view text) {
  const uint32_t pointer = FarPointerInto(regs, *cursor);
  std::memcpy(block + *cursor, text.data(), text.size());
  block[*cursor + text.size()] = 0;
  *cursor += text.size() + 1;
  return pointer;
}

// AX=4F00h. A VBE 2.0 BIOS asked with the signature "VBE2" fills the 512-byte form with its
// strings in the OEM data area; otherwise the 256-byte form, strings after the mode list.
void ControllerInformation(RealModeCallStructure* regs) {
  const CardModel& card = *Card.model;
  uint8_t* block = BufferOf(*regs, 512);
  if (block == nullptr) {
    SetAx(regs, 0x014F);
    return;
  }
  const bool longForm = card.vbeVersion >= 0x0200 && std::memcmp(block, "VBE2", 4) == 0;
  std::memset(block, 0, longForm ? 512 : 256);
  std::memcpy(block, "VESA", 4);
  Put16(block, 4, card.vbeVersion);
  Put32(block, 10, 0);  // capabilities: fixed 6-bit DAC, VGA compatible
  Put32(block, 14, FarPointerInto(*regs, kModeListOffset));
  Put16(block, 18, static_cast<unsigned>(kCardMemorySize / 0x10000));
  std::size_t cursor = kModeListOffset;
  for (const VbeMode& mode : card.modes) {
    Put16(block, cursor, mode.number);
    cursor += 2;
  }
  Put16(block, cursor, 0xFFFF);
  cursor = longForm ? 256 : cursor + 2;
  Put32(block, 6, PutString(*regs, block, &cursor, kOemString));
  if (card.vbeVersion >= 0x0200) {
    Put16(block, 20, 0x0100);  // OEM software revision 1.0
    Put32(block, 22, PutString(*regs, block, &cursor, kOemVendor));
    Put32(block, 26, PutString(*regs, block, &cursor, kOemProduct));
    Put32(block, 30, PutString(*regs, block, &cursor, kOemRevision));
  }
  SetAx(regs, 0x004F);
}

void FillModeInformation(const VbeMode& mode, uint8_t* block) {
  const bool linear = Card.model->linearFrameBuffer;
  // Supported, extended information, colour, graphics; bit 7 when the linear frame buffer exists.
  Put16(block, 0, linear ? 0x009B : 0x001B);
  Put8(block, 2, 0x07);       // window A: exists, readable, writable
  Put16(block, 4, 64);        // window granularity and size in KB
  Put16(block, 6, 64);
  Put16(block, 8, 0xA000);    // window A segment
  Put16(block, 16, BytesPerScanLine(mode));
  Put16(block, 18, mode.width);
  Put16(block, 20, mode.height);
  Put8(block, 22, 8);         // character cell
  Put8(block, 23, mode.height >= 400 ? 16 : 8);
  Put8(block, 24, 1);         // planes
  Put8(block, 25, mode.bitsPerPixel);
  Put8(block, 26, 1);         // banks
  Put8(block, 27, mode.memoryModel);
  const std::size_t pageBytes = std::size_t{BytesPerScanLine(mode)} * mode.height;
  const std::size_t pages = kCardMemorySize / pageBytes;
  Put8(block, 29, pages > 256 ? 255 : static_cast<unsigned>(pages - 1));
  Put8(block, 30, 1);
  Put8(block, 31, mode.redSize);
  Put8(block, 32, mode.redPosition);
  Put8(block, 33, mode.greenSize);
  Put8(block, 34, mode.greenPosition);
  Put8(block, 35, mode.blueSize);
  Put8(block, 36, mode.bluePosition);
  Put8(block, 37, mode.reservedSize);
  Put8(block, 38, mode.reservedPosition);
  if (linear) Put32(block, 40, kCardPhysicalBase);
}

// AX=4F01h, CX = the mode. A mode the card lacks gets a zeroed block and the failure status.
void ModeInformation(RealModeCallStructure* regs) {
  uint8_t* block = BufferOf(*regs, 256);
  if (block == nullptr) {
    SetAx(regs, 0x014F);
    return;
  }
  std::memset(block, 0, 256);
  const VbeMode* mode = FindMode(static_cast<uint16_t>(regs->ecx & 0xFFFF));
  if (mode == nullptr) {
    SetAx(regs, 0x014F);
    return;
  }
  FillModeInformation(*mode, block);
  SetAx(regs, 0x004F);
}

// Interrupt 10h. Functions the card does not know leave the registers as they were, which is
// how a BIOS without VBE answers 4Fxxh.
void VideoBios(RealModeCallStructure* regs) {
  const auto ax = static_cast<uint16_t>(regs->eax & 0xFFFF);
  if ((ax >> 8) == 0x00) {
    SetBiosMode(static_cast<uint8_t>(ax & 0xFF));
    return;
  }
  if ((ax >> 8) == 0x0E) {
    BiosTeletypeOutput(static_cast<uint8_t>(ax & 0xFF));
    return;
  }
  if ((ax >> 8) != 0x4F || Card.model->vbeVersion == 0) return;
  switch (ax & 0xFF) {
    case 0x00: ControllerInformation(regs); break;
    case 0x01: ModeInformation(regs); break;
    case 0x02: SetAx(regs, SetVbeMode(static_cast<uint16_t>(regs->ebx & 0xFFFF))); break;
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Card selection

bool SelectVideoCard(const char* name) {
  if (name == nullptr) return false;
  for (const CardModel& card : kCards) {
    if (std::strcmp(card.name, name) == 0) {
      Card.model = &card;
      ResetVideoCard();
      return true;
    }
  }
  return false;
}

const char* SelectedVideoCardName() { return Card.model->name; }

bool SelectVideoCardFromEnvironment() {
  const char* name = std::getenv("ZEB_VIDEO_CARD");
  return SelectVideoCard(name != nullptr && name[0] != '\0' ? name : kCards[0].name);
}

// ---------------------------------------------------------------------------------------------
// DPMI

bool DpmiAllocateDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  if (!Card.model->dosMemory || Card.dosBlockCount == kMaxDosBlocks) return false;
  if (paragraphs > kDosArenaEndSegment - Card.nextDosSegment) return false;
  const std::size_t index = Card.dosBlockCount++;
  Card.dosBlockSegments[index] = Card.nextDosSegment;
  *segment = Card.nextDosSegment;
  *selector = static_cast<uint16_t>(((kFirstSelectorIndex + index) << 3) | kLdtUserSelector);
  Card.nextDosSegment = static_cast<uint16_t>(Card.nextDosSegment + paragraphs);
  return true;
}

uint32_t SelectorBase(uint16_t selector) {
  if ((selector & 7) != kLdtUserSelector) return 0;
  const std::size_t index = selector >> 3;
  if (index < kFirstSelectorIndex || index - kFirstSelectorIndex >= Card.dosBlockCount) return 0;
  return uint32_t{Card.dosBlockSegments[index - kFirstSelectorIndex]} * 16;
}

void DpmiSimulateRealModeInterrupt(uint8_t interrupt, RealModeCallStructure* regs) {
  if (interrupt == 0x10 && regs != nullptr) VideoBios(regs);
}

uint32_t DpmiMapPhysicalAddress(uint32_t physical, uint32_t size) {
  if (!Card.model->linearFrameBuffer || size == 0 || physical < kCardPhysicalBase) return 0;
  const uint64_t offset = physical - kCardPhysicalBase;
  if (offset + size > kCardMemorySize) return 0;
  return MapLinearRange(CardMemory + offset, size, physical);
}

// ---------------------------------------------------------------------------------------------
// Video BIOS called directly

uint16_t VideoBiosCall(uint16_t ax, uint16_t bx) {
  RealModeCallStructure regs{};
  regs.eax = ax;
  regs.ebx = bx;
  VideoBios(&regs);
  return static_cast<uint16_t>(regs.eax & 0xFFFF);
}

void BiosSetVideoMode(uint8_t mode) { VideoBiosCall(mode, 0); }

void BiosTeletypeOutput(uint8_t character) {
  if (Card.biosMode != kTextMode) return;
  WriteCursor(Teletype(ReadCursor(), character));
}

// ---------------------------------------------------------------------------------------------
// The screen

ScreenState CurrentScreen() {
  ScreenState screen{ScreenKind::Text, kTextColumns, kTextRows, 0, 0, 0, nullptr, nullptr, nullptr,
                     ConventionalMemory + kTextMemory};
  if (Card.biosMode == kVgaMode) {
    screen = ScreenState{ScreenKind::Vga256, 320, 200, 0, 0, 0, nullptr, ConventionalMemory + kVgaMemory, CardDac, nullptr};
  } else if (Card.biosMode == kVbeModeActive && Card.vbeMode != nullptr) {
    const VbeMode& mode = *Card.vbeMode;
    if (mode.memoryModel == kPackedPixel) {
      screen = ScreenState{ScreenKind::Vga256, mode.width, mode.height, 0, 0, 0, nullptr, CardMemory, CardDac, nullptr};
    } else {
      screen = ScreenState{ScreenKind::DirectColour, mode.width, mode.height, mode.redSize, mode.greenSize,
                           mode.blueSize, CardMemory, nullptr, nullptr, nullptr,
                           mode.redPosition, mode.greenPosition, mode.bluePosition,
                           static_cast<int>(BytesPerPixel(mode))};
    }
  }
  return screen;
}

// ---------------------------------------------------------------------------------------------
// The DAC

void DacSetWriteIndex(uint8_t index) { Card.dacWrite = DacPort{index, 0}; }
uint8_t DacWriteIndex() { return Card.dacWrite.index; }

void DacWriteData(uint8_t value) {
  DacPort& port = Card.dacWrite;
  CardDac[port.index * 3 + port.component] = value & 0x3F;
  if (++port.component == 3) {
    port.component = 0;
    ++port.index;  // wraps from entry 255 to 0, as the hardware does
  }
}

void DacSetReadIndex(uint8_t index) { Card.dacRead = DacPort{index, 0}; }

uint8_t DacReadData() {
  DacPort& port = Card.dacRead;
  const uint8_t value = CardDac[port.index * 3 + port.component];
  if (++port.component == 3) {
    port.component = 0;
    ++port.index;
  }
  return value;
}

void SetDisplayModeHook(DisplayModeHook hook) { ModeHook = hook; }

void ResetVideoCard() {
  const CardModel* model = Card.model;
  Card = CardState{};
  Card.model = model;
  std::memset(CardDac, 0, sizeof CardDac);
  ClearCardMemory();
  ForgetMappedRanges();
}
