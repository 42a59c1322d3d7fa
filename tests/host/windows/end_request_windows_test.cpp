// Ctrl+C and Ctrl+Break end zebcapture.exe the normal way: the closing text printed, status 0,
// and the video closed with every frame it recorded, its sound in step. The event reaches the
// capture as Windows' console sends it, a thread of kernel32's CtrlRoutine started in the
// process with the event as its argument, which runs the process's console control handlers.
// (GenerateConsoleCtrlEvent cannot send Ctrl+Break under Wine, which also ignores every event in
// a process started with CREATE_NEW_PROCESS_GROUP; the routine is what both would run.) ffmpeg
// is the stand-in of tests/standin, found on PATH; the frames' PNGs show how far the show got.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/windows/command_line.h"

namespace fs = std::filesystem;

namespace {

struct EndKey {
  const char* name;
  DWORD event;
};
constexpr EndKey kEndKeys[] = {{"ctrl-c", CTRL_C_EVENT}, {"ctrl-break", CTRL_BREAK_EVENT}};

// Far beyond what a loaded 2-core machine under Wine needs for either wait.
constexpr auto kPatience = std::chrono::minutes(3);
constexpr int kFramesBeforeTheKey = 30;
constexpr long long kWholeShowFrames = 100 * 70;  // the default script's show runs over 100 s

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HANDLE Inheritable(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// zebcapture.exe recording the show into `work`, its output into work/out.txt and err.txt;
// null when it could not be started.
HANDLE StartCapture(const fs::path& work) {
  const std::string binary = ZEB_BINARY_DIR;
  std::wstring line = WindowsCommandLine({binary + "/zebcapture.exe", "--dir", binary, "--video",
                                          (work / "show.mkv").string(), "--frames", (work / "frames").string()});
  const HANDLE out = Inheritable(work / "out.txt"), err = Inheritable(work / "err.txt");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// The console's delivery of `event` to one process: its control routine on a thread of the
// process (kernel32 lies at the same address in every process).
bool SendConsoleEvent(HANDLE process, DWORD event) {
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  if (found == nullptr) return false;
  // A thread's start is a function of one pointer, as the routine is (GetProcAddress names none).
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(found));
  const HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// Waits until `path` exists or the process has ended.
bool AppearsWhileRunning(const fs::path& path, HANDLE process) {
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  std::error_code error;
  while (!fs::exists(path, error)) {
    if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0 || std::chrono::steady_clock::now() > giveUp) return false;
  }
  return true;
}

// The stand-in's report line "NAME COUNT"; -1 without it.
long long Reported(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + " ", 0) == 0 && line.find_first_not_of("0123456789", name.size() + 1) == std::string::npos) {
      return std::stoll(line.substr(name.size() + 1));
    }
  }
  return -1;
}

class EndRequestWindows : public testing::Test {
 protected:
  void SetUp() override {
    // ffmpeg.exe is found on PATH, as a user's would be; the capture inherits it.
    std::wstring path = (fs::path(ZEB_BINARY_DIR) / "standin").wstring();
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(L"PATH", old, 32768);
    if (length > 0 && length < 32768) path += L";" + std::wstring(old, length);
    SetEnvironmentVariableW(L"PATH", path.c_str());
  }
};

TEST_F(EndRequestWindows, CtrlCAndCtrlBreakEndTheCaptureTheNormalWay) {
  for (const EndKey& key : kEndKeys) {
    SCOPED_TRACE(key.name);
    const fs::path work = fs::path(ZEB_BINARY_DIR) / "end-request-test" / key.name;
    fs::remove_all(work);
    fs::create_directories(work / "frames");
    const HANDLE capture = StartCapture(work);
    ASSERT_NE(capture, nullptr) << "cannot start zebcapture.exe (Windows error " << GetLastError() << ")";
    char started[32];
    std::snprintf(started, sizeof started, "frame-%06d.png", kFramesBeforeTheKey);
    if (!AppearsWhileRunning(work / "frames" / started, capture)) {
      TerminateProcess(capture, 99);
      CloseHandle(capture);
      FAIL() << "no " << started << " while the capture ran: " << ReadText(work / "err.txt");
    }
    ASSERT_TRUE(SendConsoleEvent(capture, key.event)) << "Windows error " << GetLastError();
    const bool ended = WaitForSingleObject(capture, static_cast<DWORD>(std::chrono::milliseconds(kPatience).count())) ==
                       WAIT_OBJECT_0;
    DWORD status = 0;
    GetExitCodeProcess(capture, &status);
    if (!ended) TerminateProcess(capture, 99);
    CloseHandle(capture);
    ASSERT_TRUE(ended) << "the capture did not end after the key";
    EXPECT_EQ(status, 0u) << ReadText(work / "err.txt");
    EXPECT_NE(ReadText(work / "out.txt").find("as soon as possible!"), std::string::npos)
        << "no closing text: " << ReadText(work / "out.txt");
    // The video got every frame recorded, the whole of each, and the sound of each.
    long long pictures = 0;
    for (const auto& entry : fs::directory_iterator(work / "frames")) pictures += entry.is_regular_file() ? 1 : 0;
    const std::string report = ReadText(work / "show.mkv");
    const long long frames = Reported(report, "frames");
    EXPECT_GT(frames, kFramesBeforeTheKey) << report;
    EXPECT_LT(frames, kWholeShowFrames) << "the show ended by itself, not at the key";
    EXPECT_EQ(frames, pictures) << report;
    EXPECT_EQ(Reported(report, "sound frames"), frames * 48000 / 70) << report;
  }
}

}  // namespace
