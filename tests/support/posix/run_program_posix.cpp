// Running a program of the build on Linux: fork, the streams redirected to files, exec.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/programs.h"

namespace testsupport {

namespace {

// Reads the file and deletes it, so it works once per capture. A file that cannot be opened gives
// an empty string.
std::string TakeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

// A fresh file name in the temporary folder for one captured stream.
std::string CaptureFile(const char* stream) {
  std::string path = (std::filesystem::temp_directory_path() / (std::string("zebrun-") + stream + "-XXXXXX")).string();
  // mkstemp creates the file and writes the chosen name over the X's in `path`. The descriptor is
  // closed because the child opens the file again by name.
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

}  // namespace

std::vector<std::string> ProgramCommand(std::vector<std::string> argv) {
#ifdef ZEB_PROGRAM_EMULATOR
  if (!argv.empty() && argv[0].starts_with(ZEB_BINARY_DIR "/")) argv.insert(argv.begin(), ZEB_PROGRAM_EMULATOR);
#endif
  return argv;
}

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  const std::string outFile = CaptureFile("out"), errFile = CaptureFile("err");
  std::vector<std::string> args = ProgramCommand(argv);
  std::vector<char*> cargs;
  // The pointers refer into `args`, which must stay unchanged until execv; execv also needs the
  // closing null.
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Set after the fork, so the test's own environment is untouched.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(outFile.c_str(), "w", stdout) ||
        !std::freopen(errFile.c_str(), "w", stderr))
      _exit(126);
    execv(cargs[0], cargs.data());
    // _exit skips the exit handlers and stream buffers copied from the parent. Status 127 means
    // the program could not be started, 126 that a stream could not be redirected.
    _exit(127);
  }
  ProgramRun run;
  // Exit code 3 is reported as 3, an end by signal 11 as 139.
  int wstatus = 0;
  if (child > 0 && waitpid(child, &wstatus, 0) == child)
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = TakeFile(outFile);
  run.err = TakeFile(errFile);
  return run;
}

// Null removes the variable, while an empty string sets it to empty.
void SetVariable(const std::string& name, const char* value) {
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace testsupport
