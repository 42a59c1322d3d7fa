#pragma once
// A Windows command line from an argument vector, for CreateProcessW: Windows passes a child one
// string, which the child's C runtime splits again by these rules.
#include <string>
#include <vector>

// The arguments (in the ANSI code page, as argv gives them) quoted where needed, with
// backslashes doubled before a quote, joined by spaces.
std::wstring WindowsCommandLine(const std::vector<std::string>& args);
