#include "host/showfiles.h"

#include <filesystem>
#include <system_error>

namespace {

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string ChooseShowFilePath(const char* name, const std::string& installedFolder) {
  if (installedFolder.empty() || IsFile(kMusicFileName) || IsFile(kPackFileName)) return name;
  const std::filesystem::path installed = std::filesystem::path(installedFolder) / name;
  return IsFile(installed) ? installed.string() : std::string(name);
}

std::string InstalledDataFolder() {
  std::error_code ec;
  // Linux names the running program here (qemu-user too, for the program it runs).
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || program.empty()) return {};
  // The install rules of CMakeLists.txt put the programs in bin/ and the files in share/zeb98.
  return (program.parent_path().parent_path() / "share" / "zeb98").string();
}

std::string ShowFilePath(const char* name) { return ChooseShowFilePath(name, InstalledDataFolder()); }
