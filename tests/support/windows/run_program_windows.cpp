// Running a program of the build on Windows (under Wine in the tests): CreateProcessW with the
// standard streams redirected to files; the environment's additions are set for the child only.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/windows/command_line.h"
#include "support/programs.h"

namespace testsupport {

namespace {

// The inner block closes the stream before the remove, since Windows does not delete a file that
// this stream still holds open. A file that cannot be opened gives an empty string.
std::string TakeFile(const std::filesystem::path& path) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
  }
  std::filesystem::remove(path);
  return text;
}

// The child can use a handle as a standard stream only if it is marked inheritable, which the TRUE
// in the security attributes does.
HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<std::string> Variable(const std::string& name) {
  char value[32768];
  const DWORD length = GetEnvironmentVariableA(name.c_str(), value, sizeof value);
  // On success the length leaves out the terminating null; for a buffer too small it is the size
  // needed, hence the second test.
  if (length == 0 || length >= sizeof value) return std::nullopt;
  return std::string(value, length);
}

}  // namespace

std::vector<std::string> ProgramCommand(std::vector<std::string> argv) { return argv; }

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  static int runs = 0;
  // The process id keeps test programs running side by side apart, the counter the runs within one
  // of them.
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                     ("zebrun-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs));
  const std::filesystem::path outFile = base.string() + ".out", errFile = base.string() + ".err";
  const HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(outFile.string(), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = Inheritable(errFile.string(), GENERIC_WRITE, CREATE_ALWAYS);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  // The child gets a copy of this process's environment, so the additions are made here and the
  // old values kept for putting back.
  for (const auto& [name, value] : environment) {
    saved.emplace_back(name, Variable(name));
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Kept in a variable because CreateProcessW may write into the command line it is given.
  std::wstring commandLine = WindowsCommandLine(argv);
  const bool started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // The child has its copy by now, so the old values can return while it runs; a null value
  // removes a variable that was not set before.
  for (const auto& [name, value] : saved) SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  ProgramRun run;
  // A program that does not start leaves the status at -1.
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // The output files must be closed here before TakeFile removes them, as they were opened without
  // sharing for deletion.
  for (const HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  run.out = TakeFile(outFile);
  run.err = TakeFile(errFile);
  return run;
}

// The C runtime's copy of the environment, which getenv reads (an empty value removes it).
void SetVariable(const std::string& name, const char* value) { _putenv_s(name.c_str(), value != nullptr ? value : ""); }

}  // namespace testsupport
