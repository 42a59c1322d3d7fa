#pragma once
// The frame and its way to the screen: the 320 x 200 15-bit VESA mode with a linear frame
// buffer, or VGA mode 13h through a fixed 3:3:2 palette.
#include <cstdint>

#include "show/pixel.h"

// The one frame every scene draws into. Rows top to bottom, 640 bytes a row.
extern Rgb555 FrameBuffer[kFramePixels];

inline constexpr int kVbeInfoBytes = 516;
inline constexpr int kModeInfoBytes = 256;  // the first 244 come back from each query
extern uint8_t VbeInfo[kVbeInfoBytes];
extern uint8_t ModeInfo[kModeInfoBytes];
extern uint8_t FallbackPalette[768];
extern uint16_t DosBufferSegment;   // 0 until ReserveDosBuffer succeeded
extern uint16_t DosBufferSelector;

// Switch to the width x height mode of `bits` colour bits; returns the linear address of its
// mapped frame buffer, or 0 when there is none (the screen is then unchanged).
uint32_t SetVideoMode(int32_t width, int32_t height, int32_t bits);
void SetFallbackDisplay();
void PresentFrame();

int32_t FindVesaMode(int32_t width, int32_t height, int32_t bits);
void ReadModeInfo(int32_t mode);
int32_t ReserveDosBuffer();

// 3:3:2 index of a frame pixel, as the fallback presentation writes it.
uint8_t FallbackIndex(Rgb555 pixel);

// Frame black, buffers cleared, no DOS buffer (for the tests).
void ResetVideo();
