// What the capture does with each presented frame: the trace line and the frame file, both of
// the picture as the card shows it at the moment of presentation; then show time moves on.
#include <algorithm>
#include <array>
#include <cstdio>

#include "capture/capture.h"
#include "host/host.h"
#include "host/picture.h"
#include "keyboard/keyboard.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "music/virtual/sound_virtual.h"

static_assert(kVirtualShowRate == kVirtualSampleRate, "show time is counted in the sound's frames");

CaptureState Capture;

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// The displayed picture of the frame being recorded; static so that no frame allocates.
std::array<uint8_t, kPictureWidth * kPictureHeight * 3> Picture;
std::vector<int16_t> Silence;  // a frame's samples when the sound system kept fewer

bool WantsFramePicture(uint64_t k) {
  const CaptureConfig& config = Capture.config;
  return !config.framesDir.empty() && (!config.frameList || config.frameList->Contains(k));
}

void RecordTraceLine(uint64_t k) {
  char line[128];
  const int length =
      std::snprintf(line, sizeof line, "%llu\t%ld\t%u\t%u\t%s\n", static_cast<unsigned long long>(k),
                    static_cast<long>(TickCount.load()), static_cast<unsigned>(MusicPosition.order.load()),
                    static_cast<unsigned>(MusicPosition.row.load()),
                    Hex64(Fnv1a64(Picture.data(), Picture.size())).c_str());
  if (length > 0) {
    Capture.trace.append(line, static_cast<std::size_t>(length));
  }
}

void WriteFramePicture(uint64_t k) {
  char name[40];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
  const std::string path = Capture.config.framesDir + name;
  if (!WritePng(path, Picture.data(), kPictureWidth, kPictureHeight)) {
    std::fprintf(stderr, "zebcapture: cannot write %s\n", path.c_str());
    EndProcess(1);
  }
}

// The picture with the sound it lasts: the samples just rendered for this frame. Should fewer
// have been kept, the rest is silence, so that the sound never falls out of step.
void SendToVideo(uint64_t k, uint32_t audioFrames) {
  const std::vector<int16_t>& audio = VirtualRenderedAudio();
  const std::size_t samples = std::size_t{audioFrames} * 2;
  const int16_t* share = Silence.data();
  if (audio.size() >= samples) {
    share = audio.data() + (audio.size() - samples);
  } else {
    Silence.assign(samples, 0);
    std::copy(audio.begin(), audio.end(), Silence.end() - static_cast<std::ptrdiff_t>(audio.size()));
    share = Silence.data();
  }
  if (!SendVideoFrame(Picture.data(), share, audioFrames)) {
    std::fprintf(stderr, "zebcapture: ffmpeg stopped taking the video at frame %llu\n",
                 static_cast<unsigned long long>(k));
    EndProcess(1);
  }
  // The sound went to ffmpeg; kept only when a WAV of it is wanted as well.
  if (!Capture.config.keepAudio) VirtualForgetAudio();
  ReportProgress(k + 1, VirtualTimeFrames(), false);
}


// The virtual host's hook for a presented frame.
void FramePresented(uint64_t k, uint32_t audioFrames) {
  const bool wantPicture = WantsFramePicture(k);
  const bool video = Capture.config.video;
  // Only a trace, a frame file or a video needs the picture; benchmarks present frames without.
  if (Capture.config.trace || wantPicture || video) {
    Picture.fill(0);
    DisplayedPicture(Picture.data());
    if (Capture.config.trace) {
      RecordTraceLine(k);
    }
    if (wantPicture) {
      WriteFramePicture(k);
    }
  }
  VirtualAdvanceTime(audioFrames);
  if (video) SendToVideo(k, audioFrames);
}

// The virtual host's hook for tick-timed events.
int32_t FrameClock() { return TickCount.load(); }

}  // namespace

void ConnectCaptureToHost() { SetVirtualHostHooks(VirtualHostHooks{FramePresented, FrameClock}); }

void ConfigureCapture(const CaptureConfig& config) {
  Capture.config = config;
  ConnectCaptureToHost();
}

void ResetCapture() {
  Capture = CaptureState{};
  Progress = ProgressState{};
  ResetVideoOut();
  ConnectCaptureToHost();
}

