// Windows' command-line quoting, which the C runtime's argv splitting undoes.
#include "host/windows/command_line.h"

#include <windows.h>

namespace {

// Quotes around an argument that is empty or has a space, tab or quote; backslashes doubled
// where a quote follows them.
std::wstring QuoteArgument(const std::string& arg) {
  const std::wstring wide = WideFromAnsi(arg);
  if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) return wide;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace

std::wstring WideFromAnsi(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

std::wstring WindowsCommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) line += (line.empty() ? L"" : L" ") + QuoteArgument(arg);
  return line;
}
