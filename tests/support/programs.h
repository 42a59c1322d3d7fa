#pragma once
// What several suites need to look at the project's programs from outside: run one with its
// output captured, read back a PNG it wrote, open a module it wrote with libopenmpt.
#include <libopenmpt/libopenmpt.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};
// The command that starts argv[0] with the arguments that follow: in a cross build, the build's
// own programs run under the emulator that runs the tests (qemu-user passes a child's exec to the
// machine's kernel, which cannot start an arm64 program by itself).
std::vector<std::string> ProgramCommand(std::vector<std::string> argv);
// Runs argv[0] with the arguments that follow (through ProgramCommand), standard input from /dev/null, standard output and
// error captured; `environment` adds NAME=value settings for the child only.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// Sets the environment variable NAME of this process to `value` (nullptr: removes it), as
// getenv sees it.
void SetVariable(const std::string& name, const char* value);

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // RGB888 rows top first; empty when the file is not a readable PNG
};
RgbPicture ReadRgbPng(const std::string& path);

struct OpenMptCloser {
  void operator()(openmpt_module* module) const { openmpt_module_destroy(module); }
};
using OpenMptModule = std::unique_ptr<openmpt_module, OpenMptCloser>;
// libopenmpt's own reading of module bytes; null when it refuses them.
OpenMptModule LoadOpenMpt(const void* data, std::size_t size);

}  // namespace testsupport
