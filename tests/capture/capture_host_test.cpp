// The virtual host: scripted keys reach the keyboard interrupt at their frame, tick or second,
// each presented frame moves time on by its share of a second, and the trace and frame files
// record what the screen showed at the moment of presentation.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/host.h"
#include "host/picture.h"
#include "host/screenshot.h"
#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "music/virtual/sound_virtual.h"
#include "support/programs.h"
#include "support/reset_process.h"

namespace fs = std::filesystem;

namespace {

// Filled by RecordingKeyboardHandler while the host pumps events, and emptied by SetUp and Pump so
// that a check sees just the bytes of its own pump.
std::vector<uint8_t> Received;  // port 60h at every keyboard interrupt

// One byte is read per interrupt, so a key with a prefix shows up here as two entries, 0xE0 and
// then its code.
void RecordingKeyboardHandler() { Received.push_back(InPort(0x60)); }

class VirtualHostTest : public testing::Test {
 protected:
  // The handler is installed after the reset, and Received is emptied last, so no byte from an
  // earlier test is counted in this one.
  void SetUp() override {
    showtest::ResetProcessState();
    SetInterruptVector(kKeyboardVector, RecordingKeyboardHandler);
    Received.clear();
  }
  void TearDown() override { showtest::ResetProcessState(); }

  // ASSERT_TRUE returns from the function it stands in, so a script that does not parse ends this
  // helper before the host is configured, with the parser's message in the failure.
  static void Configure(const char* script, uint32_t fps = 70) {
    const KeyScript parsed = ParseKeyScript(script);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    VirtualHostConfig config;
    config.fps = fps;
    config.events = parsed.events;
    ConfigureVirtualHost(config);
  }

  // What one pump delivers to the keyboard interrupt.
  static std::vector<uint8_t> Pump() {
    Received.clear();
    PumpHostEvents();
    return Received;
  }

  // One pass of a timeline loop: the pump where it begins, then the presented frame.
  static std::vector<uint8_t> Pass() {
    // The bytes are collected before the frame is presented, so on pass k the host has k frames
    // behind it and delivers what is due just before frame k.
    std::vector<uint8_t> bytes = Pump();
    DisplayFrameWritten();
    return bytes;
  }

  // The pass (frame number) at which each byte first arrives, over `passes` passes.
  static std::map<uint8_t, int> ArrivalPasses(int passes) {
    // emplace keeps the first entry for a key, so a byte that comes again on a later pass does not
    // move its recorded arrival.
    std::map<uint8_t, int> arrivals;
    for (int k = 0; k < passes; ++k) {
      for (const uint8_t b : Pass()) arrivals.emplace(b, k);
    }
    return arrivals;
  }
};

using Bytes = std::vector<uint8_t>;
// Set-1 make codes of the letter keys. A release sends the same code with bit 7 set: A goes down
// as 0x1E and comes up as 0x9E.
constexpr uint8_t kA = 0x1E, kB = 0x30, kC = 0x2E, kD = 0x20;

TEST_F(VirtualHostTest, FrameEventsArriveJustBeforeTheirFrame) {
  Configure("f0 down A\nf2 down B\nf2 up A\n");
  EXPECT_EQ(Pass(), Bytes{kA});
  EXPECT_EQ(Pass(), Bytes{});
  // The third pass is frame 2, as frames count from 0. B's press and A's release fall due together
  // and come in script order: 0x30, then 0x9E.
  EXPECT_EQ(Pass(), (Bytes{kB, kA | 0x80}));
  EXPECT_EQ(Pass(), Bytes{});
  EXPECT_EQ(VirtualHost.presentedFrames, 4u);
}

// The script names tick 5 before tick 3, yet F1 arrives first: an event that is not due yet does
// not hold back the ones written after it. TickCount is set by hand and no frame is presented.
TEST_F(VirtualHostTest, TickEventsFollowTickCount) {
  Configure("t5 down Escape\nt3 down F1\n");
  EXPECT_EQ(Pump(), Bytes{});
  TickCount.store(3);
  EXPECT_EQ(Pump(), Bytes{0x3B});
  TickCount.store(4);
  EXPECT_EQ(Pump(), Bytes{});
  // The count jumps from 4 to 9 and passes over 5, so an event has to be due at its tick or later,
  // not on an exact match. The second pump shows that it is delivered once.
  TickCount.store(9);
  EXPECT_EQ(Pump(), Bytes{0x01});
  EXPECT_EQ(Pump(), Bytes{});
}

// An event arrives on the first frame that starts at or after its time. In 48000 Hz units s0.51 is
// 24480; frame 35 starts at 24000, too early, and frame 36 at 24685, so B comes on pass 36.
TEST_F(VirtualHostTest, SecondEventsFollowShowTime) {
  // At 70 frames a second, 35 frames are exactly 0.5 s and 36 frames 0.514 s.
  Configure("s1 down C\ns0.51 down B\ns0.5 down A\n");
  const auto at70 = ArrivalPasses(80);
  EXPECT_EQ(at70.at(kA), 35);
  EXPECT_EQ(at70.at(kB), 36);
  EXPECT_EQ(at70.at(kC), 70);
  // The second run counts its passes from 0 again, so the host's frame count and time have to
  // start over as well.
  ResetVirtualHost();
  // At 60 frames a second a frame lasts 800 audio frames. s0.0001 is a few audio frames after the
  // start, so frame 0 is too early and B waits for frame 1; s0.5 is 24000 / 800 = frame 30.
  Configure("s0.5 down A\ns0.0001 down B\n", 60);
  const auto at60 = ArrivalPasses(40);
  EXPECT_EQ(at60.at(kA), 30);
  EXPECT_EQ(at60.at(kB), 1);
}

// C is due at tick 0 and comes on the first pass although it stands third. A and D share frame 3
// and keep their order in the script, with the events between them long delivered.
TEST_F(VirtualHostTest, DueEventsArriveInFileOrder) {
  Configure("f3 down A\nf1 down B\nt0 down C\nf3 down D\n");
  EXPECT_EQ(Pass(), Bytes{kC});
  EXPECT_EQ(Pass(), Bytes{kB});
  EXPECT_EQ(Pass(), Bytes{});
  EXPECT_EQ(Pass(), (Bytes{kA, kD}));
}

TEST_F(VirtualHostTest, EventsDueTogetherAfterAJumpAllArrive) {
  Configure("f1 down A\nf2 down B\nf3 down C\n");
  // Three frames go by without a pump, so the next pump finds the events of frames 1, 2 and 3
  // overdue at once and must deliver them in one go.
  DisplayFrameWritten();
  DisplayFrameWritten();
  DisplayFrameWritten();
  EXPECT_EQ(Pump(), (Bytes{kA, kB, kC}));
}

// A tap is one script line but two deliveries: the press at its frame, and the release at the
// first pump after another frame has been presented. Escape goes down at frame 1 and comes up at
// frame 2.
TEST_F(VirtualHostTest, TapReleasesOneFrameLater) {
  Configure("f1 tap Escape\nf4 tap Up\nf5 down B\n");
  EXPECT_EQ(Pass(), Bytes{});
  EXPECT_EQ(Pump(), Bytes{0x01});
  EXPECT_EQ(Pump(), Bytes{});  // no frame presented yet: still down
  DisplayFrameWritten();
  EXPECT_EQ(Pass(), Bytes{0x81});
  EXPECT_EQ(Pass(), Bytes{});
  EXPECT_EQ(Pass(), (Bytes{0xE0, 0x48}));
  // The up half of the tap comes before the events that fall due with it.
  EXPECT_EQ(Pass(), (Bytes{0xE0, 0xC8, kB}));
}

// The grey keys share their codes with the keypad, and the 0xE0 prefix alone tells them apart: Up
// and KP8 are both 0x48, Down and KP2 both 0x50. A lost or extra prefix would turn one key into
// the other.
TEST_F(VirtualHostTest, GreyKeysSendThePrefixFirstAndKeypadKeysDoNot) {
  struct Case {
    const char* key;
    uint8_t make;
    bool prefixed;
  };
  const Case cases[] = {
      {"Up", 0x48, true},   {"Down", 0x50, true},    {"Left", 0x4B, true},   {"Right", 0x4D, true},
      {"Home", 0x47, true}, {"End", 0x4F, true},     {"PageUp", 0x49, true}, {"PageDown", 0x51, true},
      {"KP1", 0x4F, false}, {"KP2", 0x50, false},    {"KP3", 0x51, false},   {"KP4", 0x4B, false},
      {"KP5", 0x4C, false}, {"KP6", 0x4D, false},    {"KP7", 0x47, false},   {"KP8", 0x48, false},
      {"KP9", 0x49, false}, {"Escape", 0x01, false}, {"F1", 0x3B, false},    {"F10", 0x44, false},
      {"F11", 0x57, false}, {"F12", 0x58, false},    {"Enter", 0x1C, false}, {"Space", 0x39, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case needs frame 0 to be current again, with nothing left over from the case before.
    ResetVirtualHost();
    const std::string script = std::string("f0 down ") + c.key + "\nf0 up " + c.key + "\n";
    Configure(script.c_str());
    const uint8_t breakCode = static_cast<uint8_t>(c.make | 0x80);
    // The prefix goes before the make code and again before the break code: Up gives E0 48 E0 C8,
    // KP8 gives 48 C8. Both events are due at frame 0, so one pump delivers the whole sequence.
    const Bytes expected = c.prefixed ? Bytes{0xE0, c.make, 0xE0, breakCode} : Bytes{c.make, breakCode};
    EXPECT_EQ(Pump(), expected);
  }
}

// Motions due together add up, -40 + 15 = -25, and a read takes them away: the second read gives
// 7, not -18. Mouse events raise no keyboard interrupt, so Received stays empty.
TEST_F(VirtualHostTest, MouseMotionReachesTheDriver) {
  Configure("f0 mouse -40\nf0 mouse 15\nf1 mouse 7\n");
  Pass();
  // The horizontal value starts at 1 so that the 0 checked below must have been written by the
  // read.
  int16_t horizontal = 1, vertical = 0;
  MouseReadMotion(&horizontal, &vertical);
  EXPECT_EQ(horizontal, 0);
  EXPECT_EQ(vertical, -25);
  Pump();
  MouseReadMotion(&horizontal, &vertical);
  EXPECT_EQ(vertical, 7);
  EXPECT_TRUE(Received.empty());
}

// Console keys go to the console wait and not to port 60h. Each wait hands out one key in script
// order, Enter as 0x0D and Escape as 0x1B.
TEST_F(VirtualHostTest, ConsoleKeysFeedTheConsoleWait) {
  Configure("f0 console Enter\nf0 console Escape\nf2 console Space\nf0 down A\n");
  // The wait comes before the first pump: the console keys already due are taken there.
  EXPECT_EQ(HostWaitConsoleKey(), 0x0D);
  EXPECT_EQ(HostWaitConsoleKey(), 0x1B);
  EXPECT_TRUE(Received.empty());
  EXPECT_EQ(Pass(), Bytes{kA});  // the keyboard event was left for the pump
  // This pass brings the count to two presented frames, so the pump after it finds the Space of
  // frame 2 due and keeps it for the wait.
  Pass();
  Pump();
  EXPECT_EQ(HostWaitConsoleKey(), 0x20);
}

bool HandlerCalled = false;
// Ends the process itself with status 3, which must reach the caller in place of the 0 used when
// no handler is set.
void EndHandlerThatEnds() {
  HandlerCalled = true;
  EndProcess(3);
}
// Returns without ending anything, so the host must still end the show itself, with status 0.
void EndHandlerThatReturns() { HandlerCalled = true; }

// EndProcess shows itself here as a thrown ProcessEnd, whose status is returned. -1 means that the
// passes ran out with the show still going, a value none of the cases expects.
int PumpUntilEnd(int passes) {
  try {
    for (int k = 0; k < passes; ++k) {
      PumpHostEvents();
      DisplayFrameWritten();
    }
  } catch (const ProcessEnd& end) {
    return end.status;
  }
  return -1;
}

// With a limit of 2 the show ends with two frames counted, well before the ten passes are over.
// The key of frame 2 must still be delivered, so the end may not come ahead of the events due at
// it.
TEST_F(VirtualHostTest, MaxFramesEndsTheShowThroughItsEndHandler) {
  struct Case {
    ExternalEndHandler handler;
    int status;
    bool called;
  };
  for (const Case& c :
       {Case{nullptr, 0, false}, Case{EndHandlerThatEnds, 3, true}, Case{EndHandlerThatReturns, 0, true}}) {
    ResetVirtualHost();
    HandlerCalled = false;
    // The handler is set anew after the reset in each case; nullptr stands for a show that has
    // registered none.
    SetExternalEndHandler(c.handler);
    const KeyScript script = ParseKeyScript("f2 down A\n");
    VirtualHostConfig config;
    config.events = script.events;
    config.maxFrames = 2;
    ConfigureVirtualHost(config);
    Received.clear();
    EXPECT_EQ(PumpUntilEnd(10), c.status);
    EXPECT_EQ(VirtualHost.presentedFrames, 2u);
    EXPECT_EQ(HandlerCalled, c.called);
    EXPECT_EQ(Received, Bytes{kA});  // the events due at the end still arrive
  }
}

TEST_F(VirtualHostTest, EndProcessEndsWithItsStatus) {
  for (const int status : {0, 1, 2}) {
    try {
      EndProcess(status);
      // Reached just when EndProcess comes back to its caller, which it must not do for any of
      // these statuses.
      ADD_FAILURE() << "EndProcess returned";
    } catch (const ProcessEnd& end) {
      EXPECT_EQ(end.status, status);
    }
  }
}

// 48000 / 70 is 685.71, so cutting each frame to 685 would give 47950 after a second. The
// remainder has to be carried on for 70 frames to make exactly 48000.
TEST_F(VirtualHostTest, EachFrameMovesTheShowTimeOnByItsShare) {
  Configure("", 70);
  for (int k = 0; k < 70; ++k) DisplayFrameWritten();
  EXPECT_EQ(VirtualHost.showTimeFrames, 48000u);
  EXPECT_EQ(VirtualTimeFrames(), 48000u);
  ResetVirtualHost();
  // Both the host and the sound system start over, as the last check wants 2 x 800 = 1600 counted
  // from zero and not on top of the first 48000.
  ResetSoundSystem();
  Configure("", 60);
  DisplayFrameWritten();
  DisplayFrameWritten();
  EXPECT_EQ(VirtualTimeFrames(), 1600u);
}

// FNV-1a 64, written out from its definition.
std::string ReferenceHash(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  // The byte is mixed in before the multiplication, which is what sets FNV-1a apart from FNV-1.
  // The product is meant to wrap at 64 bits, as unsigned arithmetic does.
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  // Sixteen hex digits and the terminating zero; leading zeros are kept, so the text has a fixed
  // length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Mode 13h with a picture: a pattern of indices and a DAC of distinct levels.
void ShowTestPicture(uint8_t seed) {
  BiosSetVideoMode(0x13);
  uint8_t* vga = LinearPointer(kVgaMemory, 64000);
  ASSERT_NE(vga, nullptr);
  // The sum wraps at 256, and as 7 is odd, 256 pixels in a row take 256 different indices. The
  // whole palette is therefore in the picture, and another seed shifts it.
  for (int i = 0; i < 64000; ++i) vga[i] = static_cast<uint8_t>(i * 7 + seed);
  // The DAC index is set once; the card moves on to the next colour by itself after three data
  // writes. Levels have six bits, hence the mask with 63.
  OutPort(0x3C8, 0);
  for (int i = 0; i < 256 * 3; ++i) OutPort(0x3C9, static_cast<uint8_t>((i + seed) & 63));
}

std::vector<uint8_t> Picture() {
  // 192000 bytes, three for each pixel, zeroed so that a byte left unwritten has a known value.
  std::vector<uint8_t> rgb(320 * 200 * 3, 0);
  DisplayedPicture(rgb.data());
  return rgb;
}

TEST_F(VirtualHostTest, TraceRecordsEachFrameBeforeTimeMovesOn) {
  InitSoundSystem(0);
  ConfigureSoundAutomatically();
  // SoundError is checked after the set-up and again after the callback is added, so a failure is
  // reported at its step and not as a wrong tick column later.
  ASSERT_EQ(SoundError, 0);
  AddTimerCallback(OnTimerTick, kFrameClockPeriod);
  ASSERT_EQ(SoundError, 0);
  CaptureConfig config;
  config.trace = true;
  ConfigureCapture(config);

  std::string expected;
  for (int k = 0; k < 12; ++k) {
    // The first six rows hash the screen as it was at the start and the rest the test picture, so
    // a hash that is not taken afresh is noticed.
    if (k == 6) ShowTestPicture(0);
    // Taken before DisplayFrameWritten, since the row must describe the screen and the time before
    // the frame moves the clock on.
    const std::vector<uint8_t> picture = Picture();
    // Ticks of a 1193182 / 17045 Hz clock in the show time before frame k: the frames of
    // 1/70 s so far, counted as whole 48000 Hz audio frames.
    const int64_t audio = static_cast<int64_t>(k) * 48000 / 70;
    // Both divisions round down. For k = 1, audio is 685 and the ticks come to 0.999, so 0; for k
    // = 7, audio is 4800 and the ticks are 7.0002, so 7. The products need 64 bits.
    const int64_t ticks = audio * 1193182 / (17045LL * 48000);
    expected += std::to_string(k) + "\t" + std::to_string(ticks) + "\t0\t0\t" + ReferenceHash(picture) + "\n";
    DisplayFrameWritten();
  }
  EXPECT_EQ(Capture.trace, expected);
  RemoveTimerCallback(OnTimerTick);
}

std::vector<uint8_t> ReadPng(const fs::path& path, png_uint_32* width, png_uint_32* height) {
  testsupport::RgbPicture picture = testsupport::ReadRgbPng(path.string());
  *width = static_cast<png_uint_32>(picture.width);
  *height = static_cast<png_uint_32>(picture.height);
  // A member of a local is not moved by a plain return, so std::move saves a copy of the pixels.
  return std::move(picture.rgb);
}

TEST_F(VirtualHostTest, FramePicturesOnlyForTheListedFrames) {
  // The process id keeps test runs side by side out of each other's folders; what an earlier run
  // left under the same name is removed next.
  const fs::path folder = fs::temp_directory_path() / ("zebcapture-frames-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  CaptureConfig config;
  config.framesDir = folder.string();
  config.frameList = ParseFrameList("1,3");
  ConfigureCapture(config);

  std::map<std::string, std::vector<uint8_t>> shown;
  for (int k = 0; k < 5; ++k) {
    // A new seed for each frame gives each its own picture, so a file written one frame early or
    // late would not match.
    ShowTestPicture(static_cast<uint8_t>(k * 11));
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    shown[name] = Picture();
    DisplayFrameWritten();
  }
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder))
    written.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"frame-000001.png", "frame-000003.png"}));
  for (const std::string& name : written) {
    png_uint_32 width = 0, height = 0;
    EXPECT_EQ(ReadPng(folder / name, &width, &height), shown[name]) << name;
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
  }
  // Guards the comparison above: with equal pictures, files holding each other's frame would pass.
  EXPECT_NE(shown["frame-000001.png"], shown["frame-000003.png"]);
  fs::remove_all(folder);
}

// The screenshot key under the virtual host: the picture of the last presented frame, at the
// moment the key goes down, as the next free zeb98-NNNN.png and its 1600 x 1200 companion;
// the key still reaches the keyboard.
TEST_F(VirtualHostTest, ScreenshotKeyWritesTheShownPictureAsTheNextFreeNumber) {
  const fs::path folder = fs::temp_directory_path() / ("zeb98-shots-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  // Screenshots go to the current directory, so the test moves into its own folder. It moves back
  // before the checks, which reach the files through the folder's path.
  fs::current_path(folder);
  std::ofstream(folder / "zeb98-0001.png") << "someone else's";  // taken: skipped, left alone

  Configure("f2 tap F12\nf4 down F12\nf5 up F12\n");
  std::vector<std::vector<uint8_t>> shown;
  Bytes keys;
  for (int k = 0; k < 6; ++k) {
    // The pump runs before the new picture is drawn, so a key pressed for frame k finds the
    // picture of frame k - 1 on the screen.
    for (const uint8_t b : Pump()) keys.push_back(b);
    ShowTestPicture(static_cast<uint8_t>(k * 13));
    shown.push_back(Picture());
    DisplayFrameWritten();
  }
  fs::current_path(before);
  EXPECT_EQ(keys, (Bytes{0x58, 0xD8, 0x58, 0xD8}));

  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"zeb98-0000-4x3.png", "zeb98-0000.png", "zeb98-0001.png",
                                               "zeb98-0002-4x3.png", "zeb98-0002.png"}));
  // Pressed before frames 2 and 4 were drawn: the screen still showed frames 1 and 3.
  const std::pair<const char*, int> shots[] = {{"zeb98-0000", 1}, {"zeb98-0002", 3}};
  for (const auto& [name, frame] : shots) {
    SCOPED_TRACE(name);
    png_uint_32 width = 0, height = 0;
    const std::vector<uint8_t> small = ReadPng(folder / (std::string(name) + ".png"), &width, &height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    EXPECT_EQ(small, shown[static_cast<std::size_t>(frame)]);
    const std::vector<uint8_t> wide = ReadPng(folder / (std::string(name) + "-4x3.png"), &width, &height);
    // The loops below index 1600 x 1200 pixels, so a wrong size has to end the test here.
    ASSERT_EQ(width, 1600u);
    ASSERT_EQ(height, 1200u);
    bool same = true;
    for (std::size_t y = 0; y < 1200 && same; ++y) {
      for (std::size_t x = 0; x < 1600 && same; ++x) {
        // 320 x 5 = 1600 and 200 x 6 = 1200, so the large pixel (1599, 1199) must equal the small
        // pixel (319, 199). The loops stop at the first difference, which leaves one failure and
        // not millions.
        same = std::equal(&wide[(y * 1600 + x) * 3], &wide[(y * 1600 + x) * 3] + 3, &small[((y / 6) * 320 + x / 5) * 3]);
      }
    }
    EXPECT_TRUE(same) << "the 4:3 picture is not each pixel 5 across and 6 down";
  }
  EXPECT_NE(shown[1], shown[3]);
  fs::remove_all(folder);
}

}  // namespace
