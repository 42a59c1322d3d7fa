#pragma once
// Where the show reads its two files from. As on the PC it opens them by name in the current
// folder; an installed show (the Debian package) also has the default ones in its data folder,
// share/zeb98 beside the programs' bin/. That folder is read when the current folder holds
// neither file, so the show started from anywhere (the menu starts it in the home folder)
// plays the installed ones, while a folder with a pack or a module of its own keeps the show
// to that folder, its messages included.
#include <string>

inline constexpr const char* kMusicFileName = "tovranic.xm";
inline constexpr const char* kPackFileName = "pelsark.";

// The path to open for one of the two files above: the name itself (the current folder), or
// the same name in the installed data folder.
std::string ShowFilePath(const char* name);

// The rule itself, with the installed data folder given (empty: none).
std::string ChooseShowFilePath(const char* name, const std::string& installedFolder);

// share/zeb98 beside the folder of the running program, where the packages install the default
// files; empty when the program's own path cannot be read (Windows, the web).
std::string InstalledDataFolder();
