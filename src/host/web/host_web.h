#pragma once
// The web host's own state: the page's input waiting for the next pass, the kept key taps, the
// wheel's and the pointer's leftovers and the pace. Defined in host_web.cpp. The page reaches
// the host through the functions host_web.cpp exports (zeb_web_key, zeb_web_motion, ...;
// page_contract.h declares them all).
#include "host/browserinput.h"
#include "host/host.h"
#include "host/hostinput.h"
#include "host/pacer.h"

inline constexpr int kWebPicturePixels = 320 * 200;

enum class HostInputKind : uint8_t { Key, Motion };
struct HostInput {
  HostInputKind kind;
  HostKeyEvent key;  // Key
  int32_t mickeys;   // Motion: vertical mickeys, positive down
};
// What the page may queue between two passes; later events are dropped.
inline constexpr int kMaxQueuedInput = 1024;

struct WebHostState {
  ExternalEndHandler endHandler = nullptr;  // kept; nothing outside a page asks for the end
  HostInput queued[kMaxQueuedInput];
  int queuedCount = 0;
  TapKeeper taps;
  MotionScaler vertical;
  WheelNotches wheel;
  FramePacer pacer;
};
extern WebHostState WebHost;

// The host back to its start: nothing queued, no taps kept, the pace not started.
void ResetWebHost();
