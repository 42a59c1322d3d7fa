#pragma once
// What the web host decides without a browser: a DOM KeyboardEvent's `code` as the USB HID usage
// the key table of hostinput.h is written in, which keys the page keeps from the browser's own
// uses, and wheel deltas in the DOM's units as whole notches. Kept free of Emscripten so that the
// native tests reach it.
#include <cstdint>
#include <span>
#include <string_view>

// The USB HID keyboard usage (page 07h) of the physical key the DOM names `code` ("KeyA",
// "Digit1", "F3", "ArrowDown", "Numpad8", "PageUp", ...). False for names without one.
bool UsbUsageFromDomCode(std::string_view code, int* usage);

// The keys the show acts on, by their DOM names: Escape, F1 to F8 and the browser's keys, with
// the keypad keys that share their scan codes. While the show runs the page keeps these from the
// browser's own uses (F1's help, F5's reload, the arrows' scrolling); the web build writes them
// into the page's contract (tools/web/zebpagekeys).
std::span<const std::string_view> ShowDomKeys();

// The DOM's WheelEvent.deltaMode values.
inline constexpr int kDomDeltaPixel = 0;
inline constexpr int kDomDeltaLine = 1;
inline constexpr int kDomDeltaPage = 2;

// What one notch of a mouse wheel is in each delta mode: browsers send 100 pixels (Chromium) or
// 3 lines (Firefox) a notch; a page is taken as one notch.
inline constexpr double kDomPixelsPerNotch = 100.0;
inline constexpr double kDomLinesPerNotch = 3.0;

// Wheel deltas add up into whole notches, so that a touchpad's small deltas scroll as far as a
// wheel's notches do instead of being lost.
struct WheelNotches {
  double pending = 0.0;  // notches not yet handed on, |pending| < 1 after each call
};

// `deltaY` in `deltaMode` units (positive: the content should move up, the wheel turned towards
// the viewer): returns the whole notches now due, positive towards the viewer. Non-finite deltas
// and unknown modes give 0 and are dropped.
int TakeWheelNotches(WheelNotches* wheel, double deltaY, int deltaMode);
