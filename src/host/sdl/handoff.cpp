// The show's thread and the main thread meet only here.
#include "host/sdl/handoff.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Three buffers: the show writes `back`, the main thread reads `front`, and `latest` is the last
// finished one, swapped in and out with one atomic exchange each way. kFresh marks a latest
// picture the main thread has not taken yet.
constexpr uint32_t kIndexMask = 3;
constexpr uint32_t kFresh = 4;

struct Mailbox {
  uint32_t buffers[3][kPicturePixels];
  bool havePicture[3];
  std::atomic<uint32_t> latest{0};
  uint32_t back = 1;   // show thread only
  uint32_t front = 2;  // main thread only
};

struct Meeting {
  std::mutex lock;
  std::condition_variable mainWakes;  // a picture or a request for the main thread
  std::condition_variable showWakes;  // a request served
  bool wake = false;
  WindowRequest request = WindowRequest::None;
  int endStatus = 0;
  uint64_t served = 0;
  HostInput queue[kMaxQueuedInput];
  int queued = 0;
  bool end = false;
  bool bySignal = false;
  std::string title;
  bool titlePosted = false;
};

Mailbox Pictures;
Meeting Meet;

}  // namespace

uint32_t* MailboxBackBuffer() { return Pictures.buffers[Pictures.back]; }

void MailboxPublish(bool havePicture) {
  Pictures.havePicture[Pictures.back] = havePicture;
  // Release: the picture is complete before the main thread can take it.
  const uint32_t previous = Pictures.latest.exchange(Pictures.back | kFresh, std::memory_order_acq_rel);
  Pictures.back = previous & kIndexMask;
  if ((previous & kFresh) != 0) return;  // the main thread has not taken the last one: it is awake
  {
    std::lock_guard<std::mutex> hold(Meet.lock);
    Meet.wake = true;
  }
  Meet.mainWakes.notify_one();
}

const uint32_t* MailboxTakeFresh(bool* havePicture) {
  if ((Pictures.latest.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
  const uint32_t previous = Pictures.latest.exchange(Pictures.front, std::memory_order_acq_rel);
  Pictures.front = previous & kIndexMask;
  *havePicture = Pictures.havePicture[Pictures.front];
  return Pictures.buffers[Pictures.front];
}

void QueueHostInput(const HostInput& input) {
  std::lock_guard<std::mutex> hold(Meet.lock);
  if (Meet.queued < kMaxQueuedInput) Meet.queue[Meet.queued++] = input;
}

int TakeHostInput(HostInput out[kMaxQueuedInput]) {
  std::lock_guard<std::mutex> hold(Meet.lock);
  const int count = Meet.queued;
  std::memcpy(out, Meet.queue, sizeof(HostInput) * static_cast<size_t>(count));
  Meet.queued = 0;
  return count;
}

void QueueHostEnd() {
  std::lock_guard<std::mutex> hold(Meet.lock);
  Meet.end = true;
}

bool TakeHostEnd() {
  std::lock_guard<std::mutex> hold(Meet.lock);
  const bool end = Meet.end;
  Meet.end = false;
  return end;
}

void NoteEndBySignal() {
  std::lock_guard<std::mutex> hold(Meet.lock);
  Meet.bySignal = true;
}

bool EndedBySignal() {
  std::lock_guard<std::mutex> hold(Meet.lock);
  return Meet.bySignal;
}

void RequestModeChange() {
  std::unique_lock<std::mutex> hold(Meet.lock);
  const uint64_t ticket = Meet.served + 1;
  Meet.request = WindowRequest::ModeChanged;
  Meet.mainWakes.notify_one();
  Meet.showWakes.wait(hold, [ticket] { return Meet.served >= ticket; });
}

void RequestEnd(int status) {
  std::unique_lock<std::mutex> hold(Meet.lock);
  Meet.request = WindowRequest::End;
  Meet.endStatus = status;
  Meet.mainWakes.notify_one();
  for (;;) Meet.showWakes.wait(hold);  // the main thread ends the process
}

void PostWindowTitle(std::string title) {
  {
    std::lock_guard<std::mutex> hold(Meet.lock);
    Meet.title = std::move(title);
    Meet.titlePosted = true;
    Meet.wake = true;
  }
  Meet.mainWakes.notify_one();
}

bool TakeWindowTitle(std::string* title) {
  std::lock_guard<std::mutex> hold(Meet.lock);
  if (!Meet.titlePosted) return false;
  *title = Meet.title;
  Meet.titlePosted = false;
  return true;
}

WindowRequest WaitForWindowWork(std::chrono::milliseconds timeout, int* status) {
  std::unique_lock<std::mutex> hold(Meet.lock);
  auto ready = [] { return Meet.wake || Meet.request != WindowRequest::None; };
  if (timeout.count() == 0) {
    Meet.mainWakes.wait(hold, ready);
  } else {
    Meet.mainWakes.wait_for(hold, timeout, ready);
  }
  Meet.wake = false;
  *status = Meet.endStatus;
  return Meet.request;
}

void WindowRequestServed() {
  {
    std::lock_guard<std::mutex> hold(Meet.lock);
    if (Meet.request == WindowRequest::ModeChanged) Meet.request = WindowRequest::None;
    Meet.served += 1;
  }
  Meet.showWakes.notify_all();
}
