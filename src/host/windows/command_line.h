#pragma once
// Command lines and paths for Windows' wide calls. Windows passes a child one string, which the
// child's C runtime splits again by the rules WindowsCommandLine follows.
#include <string>
#include <vector>

// Text of the ANSI code page (as argv gives it) for Windows' wide calls; empty when it has none.
std::wstring WideFromAnsi(const std::string& text);
// The arguments (in the ANSI code page, as argv gives them) quoted where needed, with
// backslashes doubled before a quote, joined by spaces.
std::wstring WindowsCommandLine(const std::vector<std::string>& args);
