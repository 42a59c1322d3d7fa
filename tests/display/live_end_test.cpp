// The live show (zebinvit itself) ended from outside as a viewer's desktop ends it, on an X
// server of the test's own (Xvfb): the window's close at once after it appears and Ctrl+C or
// SIGTERM while it starts end the show the normal way (closing text, status 0); its window
// destroyed by another client, its X client killed (as xkill does) or the X server ended end it
// as far as it can go the normal way (one line on standard error, the closing text, status 1),
// never by a signal, an abort or "terminate called". Every wait is for the thing itself.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool, Status) would rename its declarations.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"
#include "support/show_runner.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Bounds far beyond what a loaded machine of two cores takes (the window opens within a few
// seconds of the start, under TSan within some tens; the show ends within a second of its end).
constexpr auto kStartBound = std::chrono::seconds(120);
constexpr auto kEndBound = std::chrono::seconds(90);
constexpr auto kPoll = std::chrono::milliseconds(10);

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test's own connection meets the show's windows as they come and go: an error on one that
// went away meanwhile is no failure of the test (Xlib's default handler would end the test).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Session {
  pid_t server = -1;
  pid_t show = -1;
  std::string display;  // ":N"
  Display* x = nullptr;
  Window window = 0;
  fs::path folder;
};

// Xvfb on a display number of its own choosing, which it writes once it accepts clients.
bool StartServer(Session* session) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  session->server = fork();
  if (session->server == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    const std::string fd = std::to_string(pipeEnds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  close(pipeEnds[1]);
  std::string number;
  char c = 0;
  while (number.size() < 8 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeEnds[0]);
  if (session->server < 0 || number.empty()) return false;
  session->display = ":" + number;
  session->x = XOpenDisplay(session->display.c_str());
  if (session->x == nullptr) return false;
  XSelectInput(session->x, DefaultRootWindow(session->x), SubstructureNotifyMask);  // windows mapped
  XSync(session->x, False);
  return true;
}

// zebinvit in the build folder (its content there), on the test's display and SDL's silent
// audio, its output to files.
void StartShow(Session* session) {
  session->folder = fs::temp_directory_path() / ("zeb98-live-end-" + std::to_string(getpid()));
  fs::create_directories(session->folder);
  const std::vector<std::string> command = testsupport::ProgramCommand({std::string(ZEB_BINARY_DIR) + "/zebinvit"});
  session->show = fork();
  if (session->show != 0) return;
  if (chdir(ZEB_BINARY_DIR) != 0) std::_Exit(126);
  setenv("DISPLAY", session->display.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  const int in = open("/dev/null", O_RDONLY);
  const int out = open((session->folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((session->folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::_Exit(127);
}

// Without reaping it: its status stays for WaitForEnd.
bool ShowRunning(const Session& session) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(session.show), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool ShowsName(Display* x, Window window) {
  char* name = nullptr;
  const bool named = XFetchName(x, window, &name) != 0 && name != nullptr && std::strcmp(name, "ZEB '98") == 0;
  if (name != nullptr) XFree(name);
  return named;
}

// The show's window the moment it is mapped, as a viewer first sees it (the server's MapNotify,
// not a later look).
bool WaitForWindow(Session* session) {
  const auto deadline = Clock::now() + kStartBound;
  while (Clock::now() < deadline && ShowRunning(*session)) {
    while (XPending(session->x) > 0) {
      XEvent event{};
      XNextEvent(session->x, &event);
      if (event.type == MapNotify && ShowsName(session->x, event.xmap.window)) {
        session->window = event.xmap.window;
        return true;
      }
    }
    pollfd connection{ConnectionNumber(session->x), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(kPoll.count()));
  }
  return false;
}

// The signals the show's process catches now (SigCgt of /proc/PID/status).
uint64_t CaughtSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
  }
  return 0;
}

// The show's end handlers in place: from then on a signal is the show's to take.
bool WaitForHandlers(const Session& session) {
  const uint64_t wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
  const auto deadline = Clock::now() + kStartBound;
  while (Clock::now() < deadline && ShowRunning(session)) {
    if ((CaughtSignals(session.show) & wanted) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// ---- The ends, each as soon as the show can take it ----

void SendClose(Session* session) {  // a window manager's close: WM_DELETE_WINDOW
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = session->window;
  event.xclient.message_type = XInternAtom(session->x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(session->x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(session->x, session->window, False, NoEventMask, &event);
  XFlush(session->x);
}

bool EndsWithClosingText(const std::string& out) {
  return out.size() >= showtest::kClosingText.size() &&
         out.compare(out.size() - showtest::kClosingText.size(), std::string::npos, showtest::kClosingText) == 0;
}

// Started without a terminal, the show that a close ended waits on its text screen, the closing
// text printed: a second close there ends the program.
void CloseWindow(Session* session) {
  ASSERT_TRUE(WaitForWindow(session)) << "the show's window did not appear";
  SendClose(session);
  const auto deadline = Clock::now() + kEndBound;
  while (Clock::now() < deadline && ShowRunning(*session) && !EndsWithClosingText(ReadAll(session->folder / "out"))) {
    std::this_thread::sleep_for(kPoll);
  }
  ASSERT_TRUE(ShowRunning(*session)) << "the show did not wait on its text screen";
  SendClose(session);
}

void Signal(Session* session, int signal) {
  ASSERT_TRUE(WaitForHandlers(*session)) << "the show never caught SIGINT and SIGTERM";
  kill(session->show, signal);
}
void Terminate(Session* session) { Signal(session, SIGTERM); }
void Interrupt(Session* session) { Signal(session, SIGINT); }

void DestroyWindow(Session* session) {  // another client's XDestroyWindow (xdotool windowclose)
  ASSERT_TRUE(WaitForWindow(session)) << "the show's window did not appear";
  XDestroyWindow(session->x, session->window);
  XSync(session->x, False);
}

void KillClient(Session* session) {  // the show's connection closed by the server (xkill)
  ASSERT_TRUE(WaitForWindow(session)) << "the show's window did not appear";
  XKillClient(session->x, session->window);
  XSync(session->x, False);
}

void EndServer(Session* session) {  // the X server ends, as with the desktop session
  ASSERT_TRUE(WaitForWindow(session)) << "the show's window did not appear";
  XCloseDisplay(session->x);
  session->x = nullptr;
  kill(session->server, SIGTERM);
}

struct EndCase {
  const char* name;
  void (*end)(Session*);
  bool displayLost;
};
void PrintTo(const EndCase& endCase, std::ostream* out) { *out << endCase.name; }

const EndCase kEndCases[] = {
    {"WindowClosedAtOnce", CloseWindow, false},
    {"SigtermWhileStarting", Terminate, false},
    {"SigintWhileStarting", Interrupt, false},
    {"WindowDestroyedByAnotherClient", DestroyWindow, true},
    {"XClientKilled", KillClient, true},
    {"XServerEnded", EndServer, true},
};

// The show's exit status as waitpid gives it, waited for within kEndBound (killed after).
int WaitForEnd(const Session& session) {
  const auto deadline = Clock::now() + kEndBound;
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(session.show, &status, WNOHANG) == session.show) return status;
    std::this_thread::sleep_for(kPoll);
  }
  kill(session.show, SIGKILL);
  waitpid(session.show, &status, 0);
  return -1;
}

class LiveEnd : public testing::TestWithParam<EndCase> {
 protected:
  void TearDown() override {
    if (session.show > 0 && ShowRunning(session)) {
      kill(session.show, SIGKILL);
      waitpid(session.show, nullptr, 0);
    }
    if (session.x != nullptr) XCloseDisplay(session.x);
    if (session.server > 0) {
      kill(session.server, SIGTERM);
      waitpid(session.server, nullptr, 0);
    }
    if (!session.folder.empty()) fs::remove_all(session.folder);
  }
  Session session;
};

TEST_P(LiveEnd, EndsTheNormalWayAsFarAsItCan) {
  XSetErrorHandler(IgnoreXError);
  ASSERT_TRUE(StartServer(&session)) << "Xvfb did not start";
  StartShow(&session);
  ASSERT_GT(session.show, 0);
  ASSERT_NO_FATAL_FAILURE(GetParam().end(&session));
  const int status = WaitForEnd(session);
  const std::string out = ReadAll(session.folder / "out");
  const std::string err = ReadAll(session.folder / "err");
  ASSERT_NE(status, -1) << "the show did not end within the bound\n" << out << err;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out << err;
  EXPECT_TRUE(EndsWithClosingText(out)) << "standard output does not end with the closing text:\n" << out;
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  const std::string lostLine = "zebinvit: the display went away (";
  if (GetParam().displayLost) {
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    const size_t line = err.find(lostLine);
    EXPECT_NE(line, std::string::npos) << err;
    EXPECT_EQ(err.find(lostLine, line + 1), std::string::npos) << "more than one line:\n" << err;
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err.find(lostLine), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, LiveEnd, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& endCase) { return std::string(endCase.param.name); });

}  // namespace
