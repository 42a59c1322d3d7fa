#pragma once
// What passes between the show's thread and the process's main thread, which owns SDL: the
// finished pictures (a triple-buffered mailbox the show never waits on), the host's input for
// the show, and the show's few requests of the window. No SDL types here.
#include <chrono>
#include <cstdint>
#include <string>

#include "host/hostinput.h"

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;
// Pixels as 32-bit words 00RRGGBBh, the layout of SDL's RGB888 texture and of most windows, so
// that the renderer copies or stretches them without converting.
inline constexpr int kPicturePixels = kPictureWidth * kPictureHeight;

// ---- Pictures: the show thread writes, the main thread shows ----

// Show thread: the buffer to write the next finished picture into.
uint32_t* MailboxBackBuffer();
// Show thread: the back buffer holds a finished picture (or, with `havePicture` false, the card
// shows nothing the window can draw); it becomes the latest one and the main thread is woken.
// Never waits for the main thread.
void MailboxPublish(bool havePicture);
// Main thread: the latest finished picture when one came since the last call, else null. The
// buffer stays the main thread's (for redrawing) until the next call that returns a picture.
const uint32_t* MailboxTakeFresh(bool* havePicture);

// ---- Input: the main thread queues, the show takes at the start of a pass ----

enum class HostInputKind : uint8_t { Key, Motion };
struct HostInput {
  HostInputKind kind;
  HostKeyEvent key;  // Key
  int32_t mickeys;   // Motion: vertical mickeys, positive down
};
inline constexpr int kMaxQueuedInput = 1024;

// Main thread. When the show has not taken 1024 events, later ones are dropped.
void QueueHostInput(const HostInput& input);
// Show thread: everything queued since the last call, oldest first; returns how many.
int TakeHostInput(HostInput out[kMaxQueuedInput]);

// Main thread: the show is to end (the window closed, or its display gone). Kept apart from the
// input, so that no flood of motion or keys before the show's next pass can drop it.
void QueueHostEnd();
// Whether an end was queued since the last call: the show's thread where a pass begins, the
// main thread once the show has ended (a close then answers the text screen).
bool TakeHostEnd();
// Show thread: the show ends because Ctrl+C or SIGTERM asked it to. Whoever sent that wants the
// process gone, so the window does not stay on the text screen for a viewer.
void NoteEndBySignal();
// Main thread: whether the end came so.
bool EndedBySignal();

// ---- Requests of the window ----

enum class WindowRequest : uint8_t { None, ModeChanged, End };

// Show thread: the card switched mode; returns once the main thread has opened, closed or
// cleared the window to match.
void RequestModeChange();
// Any thread but the main one: the process ends with `status` on the main thread, which takes
// SDL down first. Never returns.
[[noreturn]] void RequestEnd(int status);

// Any thread: the window's title (UTF-8) from now on; the main thread is woken to set it.
void PostWindowTitle(std::string title);
// Main thread: true, with the latest title in `title`, when one was posted since the last call.
bool TakeWindowTitle(std::string* title);

// Main thread: waits up to `timeout` (forever when it is zero) for a published picture or a
// request. Returns the request waiting (None when woken for a picture or by the timeout);
// `status` is the exit status of an End request.
WindowRequest WaitForWindowWork(std::chrono::milliseconds timeout, int* status);
// Main thread: the ModeChanged request is served.
void WindowRequestServed();
