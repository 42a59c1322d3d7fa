// The show's host in a web page (WebAssembly, one thread). The show runs on the page's own thread
// from main; where a live host would sleep until the next slot of 1/70 s, this one hands the
// page its picture and yields to the browser's event loop (Asyncify), which meanwhile delivers
// the keys, the pointer and the sound. What it calls on the page, and what the page calls here,
// is declared in page_contract.h.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "host/browserinput.h"
#include "host/host.h"
#include "host/hostinput.h"
#include "host/pacer.h"
#include "host/picture.h"
#include "host/web/host_web.h"
#include "host/web/page_contract.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/videocard.h"

WebHostState WebHost;

namespace {

void SendKey(Set1Key key, bool down) {
  uint8_t bytes[2];
  const int count = Set1Bytes(key, down, bytes);
  for (int i = 0; i < count; ++i) RaiseKeyboardInterrupt(bytes[i]);
}

int64_t PageNanoseconds() { return static_cast<int64_t>(emscripten_get_now() * 1.0e6); }

void QueueInput(const HostInput& input) {
  if (WebHost.queuedCount < kMaxQueuedInput) WebHost.queued[WebHost.queuedCount++] = input;
}

void DisplayModeChanged();

}  // namespace

// ---- What the page calls, between two passes of the show ------------------------------------

extern "C" {

// A key went down or up. Returns 1 when the key is one the show takes (the page then keeps it
// from the browser's own uses), 0 when it has no set-1 code.
EMSCRIPTEN_KEEPALIVE int zeb_web_key(const char* code, int down, int repeat) {
  int usage = 0;
  Set1Key key{};
  if (code == nullptr || !UsbUsageFromDomCode(code, &usage) || !Set1KeyFromUsbUsage(usage, &key)) return 0;
  HostInput input{};
  input.kind = HostInputKind::Key;
  input.key = HostKeyEvent{key, down != 0, repeat != 0};
  QueueInput(input);
  return 1;
}

// Pointer (or touch) motion of `dy` device pixels over a picture `pictureHeight` pixels high.
EMSCRIPTEN_KEEPALIVE void zeb_web_motion(int dy, int pictureHeight) {
  const int mickeys = ScaleMotion(&WebHost.vertical, dy, pictureHeight);
  if (mickeys == 0) return;
  HostInput input{};
  input.kind = HostInputKind::Motion;
  input.mickeys = mickeys;
  QueueInput(input);
}

// A wheel event's vertical delta in its delta mode.
EMSCRIPTEN_KEEPALIVE void zeb_web_wheel(double deltaY, int deltaMode) {
  const int notches = TakeWheelNotches(&WebHost.wheel, deltaY, deltaMode);
  if (notches == 0) return;
  HostInput input{};
  input.kind = HostInputKind::Motion;
  input.mickeys = notches * kMickeysPerWheelNotch;  // towards the viewer scrolls down
  QueueInput(input);
}

// Where the picture goes in a viewport of `width` x `height` device pixels: x, y, width, height.
EMSCRIPTEN_KEEPALIVE void zeb_web_fit(int width, int height, int32_t* rect) {
  const PictureRect fit = FitPicture(width, height);
  rect[0] = fit.x;
  rect[1] = fit.y;
  rect[2] = fit.width;
  rect[3] = fit.height;
}

}  // extern "C"

// ---- host.h --------------------------------------------------------------------------------

void RunHost(ShowMain show, int argc, char** argv) {
  show(argc, argv);
  EndProcess(0);
}

void PumpHostEvents() {
  static HostKeyEvent keys[kMaxQueuedInput];
  static HostKeyEvent delivered[kMaxQueuedInput + kMaxCarriedKeyEvents];
  int keyCount = 0;
  for (int i = 0; i < WebHost.queuedCount; ++i) {
    const HostInput& input = WebHost.queued[i];
    switch (input.kind) {
      case HostInputKind::Key: keys[keyCount++] = input.key; break;
      case HostInputKind::Motion: MouseAddMotion(0, input.mickeys); break;
    }
  }
  WebHost.queuedCount = 0;
  const int now = SplitKeyTaps(&WebHost.taps, keys, keyCount, delivered);
  for (int i = 0; i < now; ++i) SendKey(delivered[i].key, delivered[i].down);
}

void SetExternalEndHandler(ExternalEndHandler handler) { WebHost.endHandler = handler; }

void DisplayFrameWritten() {
  static uint32_t rgba[kWebPicturePixels];
  if (DisplayedPicturePacked(PixelPacking::Rgba, rgba)) {
    ZebPagePicture(reinterpret_cast<const uint8_t*>(rgba));
  } else {
    ZebPagePicture(nullptr);
  }
  // The next slot's start, or now after a stall: the page's clock is steady and in milliseconds.
  const int64_t deadline = PresentDeadline(&WebHost.pacer, PageNanoseconds());
  ZebPageSleepUntil(static_cast<double>(deadline) / 1.0e6);
}

namespace {
// The card's mode hook: the page shows its terminal in text mode, the canvas otherwise.
void DisplayModeChanged() { ZebPageMode(CurrentScreen().kind == ScreenKind::Text ? 1 : 0); }
}  // namespace

// No signals reach a page, and nothing ends the show from outside: the viewer ends it with its
// keys, or leaves (the page then simply stops running it). The page's terminal or canvas follows
// the card's mode. (zebweb calls the show directly, not through RunHost: see apps/zebweb.cpp.)
void HostStartup() { SetDisplayModeHook(DisplayModeChanged); }

// Nothing to do: the page takes its title from the pack's closing item itself, before the show
// starts (zeb-contract.js's zebPackWords), and the show runs in a worker, away from the page.
void SetHostTitle(const char*) {}

int HostWaitConsoleKey() {
  std::fflush(stdout);  // the prompt is on the page's terminal before the wait
  return ZebPageConsoleKey();
}

// The page shows what the show printed; the instance stops here for good (the page starts a new
// one to watch again).
void EndProcess(int status) {
  std::fflush(nullptr);
  emscripten_force_exit(status);
  __builtin_unreachable();
}

void ResetWebHost() { WebHost = WebHostState{}; }
