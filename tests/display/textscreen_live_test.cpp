// The end of the live show as the program zebinvit runs it: started without a terminal, under
// Xvfb, its window turns into the PC's text screen with the closing text and stays until the
// viewer, who ended the show with Escape, answers (a key, a click, SIGTERM), then the program
// ends with status 0 (a show ended by SIGTERM does not wait: live_end_test.cpp); started on a
// terminal (a pseudo-terminal), or on SDL's dummy video driver, nothing waits. The window's
// picture is compared with the text screen drawn here from the closing text's five lines and the
// text mode's font: a line in the wrong row or a wrong glyph fails. The last text screen seen is
// kept as textscreen-live.png in the build folder for a person to look at. A pack's closing item
// names the window and ends the show with its own text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/hostinput.h"
#include "machine/textfont.h"
#include "machine/videocard.h"
#include "resources/pack.h"
#include "support/closing_fixture.h"
#include "support/show_runner.h"
// Last: Xlib's macros (None, Bool, Status) would meet GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond what a loaded machine of two cores needs for the window to open (a few seconds)
// and for the show to end and draw the text screen once ended.
constexpr std::chrono::seconds kPatience{120};

const char* const kClosingLines[] = {"ZEB '98  --  11/13 april 1998", nullptr, "", "please send back PREINVIT.TXT",
                                     "as soon as possible!"};
const std::string kClosingText =
    "ZEB '98  --  11/13 april 1998\n" + [] {
      std::string rule;
      for (int i = 0; i < 29; ++i) rule += "\u2500";
      return rule;
    }() + "\n\nplease send back PREINVIT.TXT\nas soon as possible!\n";

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The text screen as the PC shows the closing text: rows 0 to 4 from column 0, light grey on black.
std::vector<uint32_t> ExpectedScreen() {
  std::vector<uint32_t> picture(kTextScreenWidth * kTextScreenHeight, 0);
  for (int row = 0; row < 5; ++row) {
    const std::string line = kClosingLines[row] != nullptr ? kClosingLines[row] : std::string(29, '\xC4');
    for (std::size_t column = 0; column < line.size(); ++column) {
      const uint8_t* glyph = TextModeFont + static_cast<uint8_t>(line[column]) * kTextCellHeight;
      for (int y = 0; y < kTextCellHeight; ++y) {
        for (int x = 0; x < kTextCellWidth; ++x) {
          const bool lit = (glyph[y] & (0x80 >> x)) != 0;
          picture[(row * kTextCellHeight + y) * kTextScreenWidth + static_cast<int>(column) * kTextCellWidth + x] =
              lit ? 0xAAAAAA : 0;
        }
      }
    }
  }
  return picture;
}

struct Xvfb {
  pid_t pid = -1;
  std::string display;
  ~Xvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Xvfb on a free display number, which it writes to the pipe once it takes connections.
void StartXvfb(Xvfb* server) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  server->pid = fork();
  ASSERT_GE(server->pid, 0);
  if (server->pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    std::_Exit(127);
  }
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
  server->display = ":" + number;
}

struct Show {
  pid_t pid = -1;
  int output = -1;  // the show's standard output (a pipe's or the pseudo-terminal's reading end)
  std::string printed;
};

enum class Start { NoTerminal, Terminal, DummyVideo };

// The show in the build folder, or in `folder` (with the build's zebinvit).
void StartShow(const std::string& display, Start start, Show* show, const std::string& folder = "") {
  int master = -1, slave = -1, fds[2] = {-1, -1};
  if (start == Start::Terminal) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  } else {
    ASSERT_EQ(pipe(fds), 0);
  }
  show->pid = fork();
  ASSERT_GE(show->pid, 0);
  if (show->pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (start == Start::DummyVideo) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    if (start == Start::Terminal) {
      setsid();
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(fds[1], 1);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) std::_Exit(126);
    const std::string program = folder.empty() ? "./zebinvit" : ZEB_BINARY_DIR "/zebinvit";
    execl(program.c_str(), "zebinvit", nullptr);
    std::_Exit(127);
  }
  if (start == Start::Terminal) {
    close(slave);
    show->output = master;
  } else {
    close(fds[1]);
    show->output = fds[0];
  }
  fcntl(show->output, F_SETFL, fcntl(show->output, F_GETFL) | O_NONBLOCK);
}

void Drain(Show* show) {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(show->output, buffer, sizeof buffer)) > 0) show->printed.append(buffer, static_cast<std::size_t>(got));
}

// The show's exit status once it ended, or nothing when it still runs at the deadline.
std::optional<int> WaitForEnd(Show* show, Clock::time_point deadline) {
  for (;;) {
    Drain(show);
    int status = 0;
    if (waitpid(show->pid, &status, WNOHANG) == show->pid) {
      Drain(show);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Stop(Show* show) {
  if (show->pid > 0 && waitpid(show->pid, nullptr, WNOHANG) == 0) {
    kill(show->pid, SIGKILL);
    waitpid(show->pid, nullptr, 0);
  }
  if (show->output >= 0) close(show->output);
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The show's window, once it is there with its title (a pattern of xdotool's).
unsigned long FindWindow(const std::string& display, const std::string& title = "ZEB '98") {
  const std::string found = RunCommand("DISPLAY=" + display + " timeout " + std::to_string(kPatience.count()) +
                                " xdotool search --sync --onlyvisible --name \"" + title + "\" 2>/dev/null | tail -1");
  return std::strtoul(found.c_str(), nullptr, 10);
}

// The window's picture sampled at the middle of each of the text screen's pixels, in the 4:3
// rectangle the window shows it in; empty when the window cannot be read.
std::vector<uint32_t> SampledWindow(Display* x, unsigned long window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, window, &attributes) == 0) return {};
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  const PictureRect fit = FitPicture(attributes.width, attributes.height);
  std::vector<uint32_t> sampled(kTextScreenWidth * kTextScreenHeight);
  for (int y = 0; y < kTextScreenHeight; ++y) {
    for (int x0 = 0; x0 < kTextScreenWidth; ++x0) {
      const int wx = fit.x + (2 * x0 + 1) * fit.width / (2 * kTextScreenWidth);
      const int wy = fit.y + (2 * y + 1) * fit.height / (2 * kTextScreenHeight);
      sampled[y * kTextScreenWidth + x0] = static_cast<uint32_t>(XGetPixel(image, wx, wy) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return sampled;
}

void SavePng(const std::vector<uint32_t>& xrgb, const char* path) {
  std::vector<uint8_t> rgb;
  for (const uint32_t p : xrgb) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kTextScreenWidth;
  image.height = kTextScreenHeight;
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
}

// Waits until the window shows `expected`, calling `nudge` at once and then every few seconds
// while it does not (a key that came before the window had the focus goes unseen, as a
// viewer's does); false at the deadline, with the last picture kept.
bool WaitForPicture(const std::string& display, unsigned long window, const std::vector<uint32_t>& expected,
                    const std::function<void()>& nudge) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  std::vector<uint32_t> seen;
  bool shown = false;
  Clock::time_point nudged{};
  for (const Clock::time_point deadline = Clock::now() + kPatience; !shown && Clock::now() < deadline;) {
    seen = SampledWindow(x, window);
    shown = seen == expected;
    if (shown) break;
    if (Clock::now() - nudged >= std::chrono::seconds(3)) {
      nudge();
      nudged = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(x);
  if (!seen.empty()) SavePng(seen, "textscreen-live.png");
  return shown;
}

class LiveTextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (./zeb setup installs them)";
    ASSERT_EQ(access("./zebinvit", X_OK), 0) << "run in the build folder";
    StartXvfb(&server);
  }
  Xvfb server;
};

enum class Answer { Key, Click, Terminate };
struct AnswerCase {
  const char* name;
  Answer answer;
};

class LiveTextScreenAnswer : public LiveTextScreen, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LiveTextScreenAnswer, WithoutATerminalTheWindowShowsTheClosingTextUntilAnswered) {
  Show show;
  StartShow(server.display, Start::NoTerminal, &show);
  const unsigned long window = FindWindow(server.display);
  ASSERT_NE(window, 0u) << "no window";
  const std::string target = "DISPLAY=" + server.display + " xdotool ";
  // The viewer's own end: Escape to the browser, Escape again to end the show.
  const auto escape = [&] { RunCommand(target + "windowfocus --sync " + std::to_string(window) + " key Escape"); };
  const bool shown = WaitForPicture(server.display, window, ExpectedScreen(), escape);
  // It waits: still running with the text screen up (a show that did not wait would have ended).
  EXPECT_TRUE(shown) << "the window never showed the closing text (last seen: textscreen-live.png)";
  EXPECT_FALSE(WaitForEnd(&show, Clock::now()).has_value()) << "ended without an answer";
  switch (GetParam().answer) {
    case Answer::Key: RunCommand(target + "windowfocus --sync " + std::to_string(window) + " key space"); break;
    case Answer::Click: RunCommand(target + "mousemove --sync --window " + std::to_string(window) + " 40 40 click 1"); break;
    case Answer::Terminate: kill(show.pid, SIGTERM); break;
  }
  const std::optional<int> status = WaitForEnd(&show, Clock::now() + kPatience);
  Stop(&show);
  ASSERT_TRUE(status.has_value()) << "the answer did not end it";
  EXPECT_EQ(*status, 0);
  ASSERT_GE(show.printed.size(), kClosingText.size());
  EXPECT_EQ(show.printed.substr(show.printed.size() - kClosingText.size()), kClosingText);
}

INSTANTIATE_TEST_SUITE_P(Answers, LiveTextScreenAnswer,
                         ::testing::Values(AnswerCase{"Key", Answer::Key}, AnswerCase{"Click", Answer::Click},
                                           AnswerCase{"Sigterm", Answer::Terminate}),
                         [](const ::testing::TestParamInfo<AnswerCase>& test) { return test.param.name; });

// The show, ended, was not held: status 0 and the closing text printed.
void ExpectEndedAtOnce(Show* show, std::optional<int> status, const char* where) {
  Stop(show);
  ASSERT_TRUE(status.has_value()) << "it waited " << where;
  EXPECT_EQ(*status, 0);
  EXPECT_NE(show->printed.find("as soon as possible!"), std::string::npos) << show->printed;
}

// On a terminal, the text is printed there and the window closes at once, as it always did. The
// viewer's own end, Escape to the browser and again to end, since a show that SIGTERM ended
// never waits on the text screen anyway.
TEST_F(LiveTextScreen, OnATerminalNothingWaits) {
  Show show;
  StartShow(server.display, Start::Terminal, &show);
  const unsigned long window = FindWindow(server.display);
  ASSERT_NE(window, 0u) << "no window";
  const std::string escape =
      "DISPLAY=" + server.display + " xdotool windowfocus --sync " + std::to_string(window) + " key Escape";
  // Escapes until the closing text is printed, and none after it, which would answer a text
  // screen that waited.
  std::optional<int> status;
  for (const Clock::time_point deadline = Clock::now() + kPatience;
       !status && show.printed.find("as soon as possible!") == std::string::npos && Clock::now() < deadline;) {
    RunCommand(escape);
    status = WaitForEnd(&show, Clock::now() + std::chrono::seconds(3));
  }
  if (!status) status = WaitForEnd(&show, Clock::now() + kPatience);
  ExpectEndedAtOnce(&show, status, "on a terminal");
}

// SDL's dummy video driver shows nothing, so nothing waits there either.
TEST_F(LiveTextScreen, OnTheDummyVideoDriverNothingWaits) {
  Show show;
  StartShow(server.display, Start::DummyVideo, &show);
  // The first line comes once the sound system is up, after the end handlers are installed.
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (show.printed.find("manual sound configuration") == std::string::npos && Clock::now() < deadline) {
    ASSERT_FALSE(WaitForEnd(&show, Clock::now()).has_value()) << show.printed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(show.pid, SIGTERM);
  ExpectEndedAtOnce(&show, WaitForEnd(&show, Clock::now() + kPatience), "on the dummy driver");
}

// The pack's closing item: the window opens with its name (code page 437 in the pack, UTF-8 for
// the window), and the show, ended from outside, prints its text.
TEST_F(LiveTextScreen, ThePacksNameIsTheWindowsTitle) {
  const std::filesystem::path folder = showtest::MakeShowFolder("live-title");
  ASSERT_TRUE(std::filesystem::exists(folder / "pelsark.")) << "the default pack is built with the programs";
  const ClosingWords words = closingtest::SampleWords();
  std::vector<uint8_t> pack = showtest::ReadBytes(folder / "pelsark.");
  const std::vector<uint8_t> item = EncodeClosingItem(words);
  pack.insert(pack.end(), item.begin(), item.end());
  showtest::WriteBytes(folder / "pelsark.", pack);
  const std::string title = "Caf\u00E9 Demo Night \u00E9t\u00E9 2027";

  Show show;
  StartShow(server.display, Start::NoTerminal, &show, folder.string());
  // xdotool's pattern matches the name's bytes, not its letters: the part in ASCII finds the
  // window, the whole name read back is compared.
  const unsigned long window = FindWindow(server.display, "Demo Night");
  EXPECT_NE(window, 0u) << "no window named " << title;
  if (window != 0) {
    EXPECT_EQ(RunCommand("DISPLAY=" + server.display + " xdotool getwindowname " + std::to_string(window)), title + "\n");
  }
  kill(show.pid, SIGTERM);
  const std::optional<int> status = WaitForEnd(&show, Clock::now() + kPatience);
  Stop(&show);
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end it";
  EXPECT_EQ(*status, 0);
  const std::string printed = closingtest::PrintedText(words);
  ASSERT_GE(show.printed.size(), printed.size()) << show.printed;
  EXPECT_EQ(show.printed.substr(show.printed.size() - printed.size()), printed);
  std::filesystem::remove_all(folder);
}

}  // namespace
