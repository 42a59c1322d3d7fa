#pragma once
// The screenshot key of the platform layer (F12 or Print Screen): the displayed picture as PNG
// files in the current folder, zeb98-NNNN.png at 320 x 200 and zeb98-NNNN-4x3.png beside it at
// 1600 x 1200, the 4:3 shape of the original screen (each pixel 5 across and 6 down). NNNN is
// the next number whose file does not exist yet. The show is not involved: F12 still reaches
// the emulated keyboard like any other key (nothing in the show reads it), Print Screen has no
// set-1 code here and never does.
#include <cstdint>

inline constexpr uint8_t kScreenshotScan = 0x58;  // F12's set-1 make code
inline constexpr int kScreenshotWidth = 320;
inline constexpr int kScreenshotHeight = 200;
inline constexpr int kScreenshotAspectX = 5;
inline constexpr int kScreenshotAspectY = 6;
inline constexpr int kMaxScreenshots = 10000;

// The number the next screenshot tries first (kept so that a long session does not look at
// every older file again), defined in screenshot.cpp.
struct ScreenshotState {
  int nextNumber = 0;
};
extern ScreenshotState Screenshots;

// Writes the 320 x 200 RGB888 picture (rows top to bottom) as the next pair of files. Returns
// their number, or -1 (after one line on standard error) when they cannot be written.
int SaveScreenshot(const uint8_t* rgb);
// The 320 x 200 RGB888 picture widened `sx` times and heightened `sy` times, nearest neighbour,
// into `out` (320 sx x 200 sy x 3 bytes).
void WidenPicture(const uint8_t* rgb, int sx, int sy, uint8_t* out);
// The next screenshot tries number 0 first again.
void ResetScreenshots();
