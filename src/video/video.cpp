// The video mode search through the VESA BIOS, and the presentation of the frame: a straight
// copy into the linear frame buffer, or the 3:3:2 reduction into VGA memory.
#include "video/video.h"

#include <cstring>

#include "host/host.h"
#include "machine/console.h"
#include "machine/interrupts.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "show/show.h"

Rgb555 FrameBuffer[kFramePixels];
uint8_t VbeInfo[kVbeInfoBytes];
uint8_t ModeInfo[kModeInfoBytes];
uint8_t FallbackPalette[768];
uint16_t DosBufferSegment = 0;
uint16_t DosBufferSelector = 0;

namespace {

constexpr uint16_t kDosBufferParagraphs = 256;  // 4096 bytes
constexpr int kModeInfoCopied = 244;
constexpr int32_t kFirstVesaMode = 0x100;
constexpr int32_t kLastVesaMode = 0x256;

uint16_t ReadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadDword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint8_t* DosBufferBytes(std::size_t length) { return LinearPointer(SelectorBase(DosBufferSelector), length); }

// The registers every VBE query sets; everything else stays 0, SS:SP included, so the DPMI host
// supplies the real-mode stack.
void CallVbeThroughDosBuffer(uint32_t function, uint32_t ecx) {
  RealModeCallStructure regs;
  std::memset(&regs, 0, sizeof regs);
  regs.eax = function;
  regs.ecx = ecx;
  regs.es = DosBufferSegment;
  regs.edi = 0;
  DpmiSimulateRealModeInterrupt(0x10, &regs);
}

}  // namespace

int32_t ReserveDosBuffer() {
  uint16_t segment = 0, selector = 0;
  if (!DpmiAllocateDosMemory(kDosBufferParagraphs, &segment, &selector)) return 0;
  DosBufferSegment = segment;
  DosBufferSelector = selector;
  return 1;
}

void ReadModeInfo(int32_t mode) {
  if (DosBufferSegment == 0) ReserveDosBuffer();
  if (DosBufferSegment == 0) {
    // Nowhere to ask through: the block reads as all zeros, which matches no mode.
    std::memset(ModeInfo, 0, kModeInfoCopied);
    return;
  }
  CallVbeThroughDosBuffer(0x4F01, static_cast<uint32_t>(mode));
  std::memcpy(ModeInfo, DosBufferBytes(kModeInfoCopied), kModeInfoCopied);
}

int32_t FindVesaMode(int32_t width, int32_t height, int32_t bits) {
  if (ReserveDosBuffer() == 0) FatalError("pas de mem conv -> impossible que ca plante l\x85 ??\n");
  std::memcpy(VbeInfo, "VBE2", 4);  // asks for the VBE 2.0 form of the block
  std::memcpy(DosBufferBytes(kVbeInfoBytes), VbeInfo, kVbeInfoBytes);
  CallVbeThroughDosBuffer(0x4F00, 0);
  std::memcpy(VbeInfo, DosBufferBytes(kVbeInfoBytes), kVbeInfoBytes);

  const auto version = static_cast<int16_t>(ReadWord(VbeInfo + 4));
  if (version < 0x0200) {
    ConsolePrintf("%s", "video card is not vesa 2 compatible\n");
    return -1;
  }
  // Only resolution and depth decide: the mode list, the attributes and the returned status are
  // not looked at.
  for (int32_t mode = kFirstVesaMode; mode <= kLastVesaMode; ++mode) {
    ReadModeInfo(mode);
    const int bitsPerPixel = ModeInfo[25];
    const int depth = bitsPerPixel <= 8 ? bitsPerPixel : ModeInfo[31] + ModeInfo[33] + ModeInfo[35];
    if (ReadWord(ModeInfo + 18) == width && ReadWord(ModeInfo + 20) == height && depth == bits) return mode;
  }
  return -1;
}

uint32_t SetVideoMode(int32_t width, int32_t height, int32_t bits) {
  const int32_t mode = FindVesaMode(width, height, bits);
  if (mode == -1) return 0;
  // Twice the frame: room for the whole visible surface whatever the mode's own line length.
  const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
                        static_cast<uint32_t>((bits + 1) / 8) * 2u;
  const uint32_t linear = DpmiMapPhysicalAddress(ReadDword(ModeInfo + 40), size);
  // A refused mapping or mode switch leaves no surface to draw on: the 3:3:2 fallback takes over
  // (nothing has been switched yet when the mapping fails).
  if (linear == 0) return 0;
  if (VideoBiosCall(0x4F02, static_cast<uint16_t>(mode | 0x4000)) != 0x004F) return 0;  // bit 14: linear buffer
  return linear;
}

void SetFallbackDisplay() {
  for (int i = 0; i < 256; ++i) {
    FallbackPalette[i * 3 + 0] = static_cast<uint8_t>(((i >> 5) & 7) * 8);
    FallbackPalette[i * 3 + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 8);
    FallbackPalette[i * 3 + 2] = static_cast<uint8_t>((i & 3) * 16);
  }
  BiosSetVideoMode(0x13);
  OutPort(0x3C8, 0);
  for (uint8_t level : FallbackPalette) OutPort(0x3C9, level);
}

uint8_t FallbackIndex(Rgb555 p) {
  // Top three bits of red and green, top two of blue: the nearest lower 3:3:2 colour.
  return static_cast<uint8_t>(((p & 0x7000) >> 7) | ((p & 0x0380) >> 5) | ((p & 0x0018) >> 3));
}

void PresentFrame() {
  if (FallbackMode == 0) {
    // The mode's scan lines are taken to be 640 bytes long.
    uint8_t* lfb = LinearFrameBuffer != 0 ? LinearPointer(LinearFrameBuffer, kFrameBytes) : nullptr;
    if (lfb != nullptr) std::memcpy(lfb, FrameBuffer, kFrameBytes);
  } else {
    uint8_t* vga = LinearPointer(kVgaMemory, kFramePixels);
    for (int i = 0; i < kFramePixels; ++i) vga[i] = FallbackIndex(FrameBuffer[i]);
  }
  DisplayFrameWritten();
}

void ResetVideo() {
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  std::memset(VbeInfo, 0, sizeof VbeInfo);
  std::memset(ModeInfo, 0, sizeof ModeInfo);
  std::memset(FallbackPalette, 0, sizeof FallbackPalette);
  DosBufferSegment = 0;
  DosBufferSelector = 0;
}
