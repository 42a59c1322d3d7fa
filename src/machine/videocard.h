#pragma once
// The emulated video card and the extender services the video set-up calls through:
// DPMI 0100h (DOS memory), 0300h (simulate a real-mode interrupt), 0800h (map physical
// memory), the video BIOS (int 10h: mode set AH=00h, VBE 4F00h/4F01h/4F02h) and the VGA DAC.
// Several cards can be chosen by name, so that every path of the mode search can be reached.
#include <cstddef>
#include <cstdint>

// The standard DPMI real-mode call structure. 50 bytes of fields; the compiler pads it to 52,
// which is what the video set-up clears before each call.
struct RealModeCallStructure {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(sizeof(RealModeCallStructure) == 52);
static_assert(offsetof(RealModeCallStructure, eax) == 28);
static_assert(offsetof(RealModeCallStructure, flags) == 32);
static_assert(offsetof(RealModeCallStructure, ss) == 48);

// Card names: "vbe20" (default: VBE 2.0 with a 320x200 5:5:5 mode among others), "vga" (no
// VBE), "vbe12" (VBE 1.2 with a 320x200x15 mode), "565" (VBE 2.0, its 320x200 direct-colour
// mode is 5:6:5 only), "nodosmem" (VBE 2.0, but DOS memory allocation fails).
// Returns false (and keeps the current card) for an unknown name. Also resets the card's state
// to text mode 3.
bool SelectVideoCard(const char* name);
const char* SelectedVideoCardName();
// The card from ZEB_VIDEO_CARD when set, else the default; an unknown name is a false return.
bool SelectVideoCardFromEnvironment();

// DPMI 0100h: allocate `paragraphs` x 16 bytes of conventional memory. On success returns true
// with the block's real-mode segment and its selector (the selector's base is segment x 16).
bool DpmiAllocateDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
// The linear base address of a selector returned by DpmiAllocateDosMemory.
uint32_t SelectorBase(uint16_t selector);
// DPMI 0300h: run real-mode interrupt `interrupt` (only 10h is backed) with `regs`; the
// structure comes back with the registers as the interrupt left them.
void DpmiSimulateRealModeInterrupt(uint8_t interrupt, RealModeCallStructure* regs);
// DPMI 0800h: map `size` bytes of physical memory at `physical`; returns the linear address,
// or 0 when nothing of the card lies there.
uint32_t DpmiMapPhysicalAddress(uint32_t physical, uint32_t size);

// Int 10h called directly from protected mode (the calls that need no buffer): AH=00h sets
// BIOS mode AL; AX=4F02h sets VBE mode BX (bit 14: linear frame buffer). Returns AX as the
// BIOS leaves it (004Fh for a VBE success).
uint16_t VideoBiosCall(uint16_t ax, uint16_t bx);
// Shorthand for AH=00h: 3 is 80x25 text, 13h is 320x200x256. A mode set puts the cursor home.
void BiosSetVideoMode(uint8_t mode);
// AH=0Eh, teletype output on page 0 in text mode (elsewhere nothing is written): the character at
// the cursor with the cell's attribute kept, the cursor one on, to the next row after column 79;
// 07h (bell) writes nothing, 08h steps back within the row, 0Dh goes to column 0, 0Ah a row
// down. Below row 24 the screen scrolls up a row, the new row blank in the attribute under the
// cursor. The cursor lives in the BIOS data area (kBiosCursorPosition).
void BiosTeletypeOutput(uint8_t character);

// The text screen: 80 x 25 cells of (character, attribute) at kTextMemory, shown in cells of
// 8 x 16 pixels.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kTextScreenWidth = kTextColumns * kTextCellWidth;    // 640
inline constexpr int kTextScreenHeight = kTextRows * kTextCellHeight;     // 400
inline constexpr int kTextFontBytes = 256 * kTextCellHeight;

// What the screen shows now: the card's mode and memory, for the host to turn into a picture
// (host/picture.h).
enum class ScreenKind { Text, Vga256, DirectColour };
struct ScreenState {
  ScreenKind kind;
  int width, height;             // of the graphics mode
  int redBits, greenBits, blueBits;  // DirectColour: the mode's mask sizes (5:5:5 or 5:6:5)
  const uint8_t* pixels;         // DirectColour: the frame buffer (2 bytes a pixel, lines of width x 2)
  const uint8_t* vgaMemory;      // Vga256: 64000 index bytes
  const uint8_t* dac;            // Vga256: 256 x (r, g, b), 6-bit levels
  const uint8_t* textMemory;     // Text: kTextRows x kTextColumns cells of (character, attribute)
  // DirectColour: where each mask starts in a pixel, and the pixel's size in bytes.
  int redPosition = 0, greenPosition = 0, bluePosition = 0;
  int bytesPerPixel = 0;
};
ScreenState CurrentScreen();

// The DAC behind ports 3C7h/3C8h/3C9h: 256 entries of red, green, blue, 6-bit levels. A write
// index and a read index, each stepping to the next entry after its third component.
inline constexpr int kDacEntries = 256;
extern uint8_t CardDac[kDacEntries * 3];
void DacSetWriteIndex(uint8_t index);
uint8_t DacWriteIndex();
void DacWriteData(uint8_t value);  // the low six bits are kept
void DacSetReadIndex(uint8_t index);
uint8_t DacReadData();

// The card's own memory, behind its linear frame buffer at kCardPhysicalBase (VBE cards only).
inline constexpr uint32_t kCardPhysicalBase = 0xE0000000;
inline constexpr std::size_t kCardMemorySize = 0x400000;  // 4 MB
extern uint8_t CardMemory[kCardMemorySize];

// Back to the selected card's power-on state: text mode, DAC zeroed, nothing allocated. The mode
// hook is the host's wiring, not the card's state, and stays.
void ResetVideoCard();

// Called after every mode switch (text, 13h, VBE), so that a host's window can open or close
// with it. The host sets it at start-up (HostStartup); the card itself knows no host, and without
// a hook (the virtual host's case) a switch tells no one.
using DisplayModeHook = void (*)();
void SetDisplayModeHook(DisplayModeHook hook);
