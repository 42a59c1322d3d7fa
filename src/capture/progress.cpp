// The progress line of a long capture: how far the show is, how fast the capture runs against
// real time and, while the show's length can be told, how long it still needs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "capture/capture.h"

ProgressState Progress;

namespace {

// On a terminal the line is rewritten twice a second; into a file or a pipe, a line every ten.
constexpr double kTerminalPeriod = 0.5;
constexpr double kFilePeriod = 10;
constexpr double kTicksPerSecond = 1193182.0 / 17045.0;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// m:ss.s
void FormatTime(char* out, std::size_t size, double seconds) {
  const double clamped = std::clamp(seconds, 0.0, 359999.0);  // keeps the minutes in range
  const int minutes = static_cast<int>(clamped / 60);
  std::snprintf(out, size, "%d:%04.1f", minutes, clamped - minutes * 60.0);
}

}  // namespace

void StartProgress(double expectedSeconds) {
  Progress = ProgressState{};
  Progress.on = true;
  Progress.terminal = isatty(STDERR_FILENO) != 0;
  Progress.expectedSeconds = expectedSeconds;
  Progress.startWall = Progress.lastWall = WallSeconds();
}

void ReportProgress(uint64_t frames, uint64_t showTimeFrames, bool last) {
  if (!Progress.on) return;
  const double now = WallSeconds();
  if (!last && now - Progress.lastWall < (Progress.terminal ? kTerminalPeriod : kFilePeriod)) return;
  Progress.lastWall = now;
  const double show = static_cast<double>(showTimeFrames) / kVirtualShowRate;
  const double wall = std::max(now - Progress.startWall, 1e-6);
  const double speed = show / wall;
  char shown[32], left[48] = "";
  FormatTime(shown, sizeof shown, show);
  if (!last && Progress.expectedSeconds > show && speed > 0) {
    char time[32];
    FormatTime(time, sizeof time, (Progress.expectedSeconds - show) / speed);
    std::snprintf(left, sizeof left, "  about %s left", time);
  }
  std::fprintf(stderr, "%sframe %llu  show %s  %.1fx real time%s%s", Progress.terminal ? "\r\033[K" : "",
               static_cast<unsigned long long>(frames), shown, speed, left,
               Progress.terminal && !last ? "" : "\n");
  std::fflush(stderr);
}

double ScriptEndSeconds(const std::vector<ScriptEvent>& events, uint32_t fps) {
  double end = 0;
  for (const ScriptEvent& event : events) {
    const double when = static_cast<double>(event.when);
    switch (event.clock) {
      case EventClock::Frame: end = std::max(end, fps > 0 ? when / fps : 0.0); break;
      case EventClock::Tick: end = std::max(end, when / kTicksPerSecond); break;
      case EventClock::Seconds: end = std::max(end, when / kVirtualShowRate); break;
    }
  }
  return end;
}
