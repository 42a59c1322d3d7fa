#pragma once
// The layer check: the layers of the code from the ground up, each a set of folders or files,
// and every quoted include of the checked folders held against them. A file may include files of
// its own layer and of the layers below it, never one of a layer above.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct Layer {
  std::string name;
  std::vector<std::string> paths;  // folders or files, relative to the root, '/'-separated
};

struct LayerList {
  std::vector<Layer> layers;  // the ground first
  int errorLine = 0;          // 1-based line of the first bad line, 0 when the list is good
  std::string error;
  bool ok() const { return errorLine == 0; }
};

// One layer a line: its name, then its folders and files. '#' starts a comment; blank lines pass.
// A name or a path may appear only once.
LayerList ParseLayers(std::string_view text);

// The layer `path` (relative to the root, '/'-separated) lies in: that of the longest listed path
// that is the path itself or one of its folders. -1 when it lies in none.
int LayerOf(const LayerList& list, std::string_view path);

struct QuotedInclude {
  int line;  // 1-based
  std::string target;
};
// The `#include "..."` lines of a source file; angle-bracket includes are the system's.
std::vector<QuotedInclude> QuotedIncludes(std::string_view source);

enum class BreakKind {
  Upward,      // the included file lies in a layer above the including one
  Unplaced,    // the including or the included file lies in no layer
  NotFound,    // the include names no file in the file's folder or the search folders
  MissingPath  // a listed folder or file does not exist (file and line are empty)
};

struct LayerBreak {
  BreakKind kind;
  std::string file;      // the including file, relative to the root
  int line = 0;
  std::string target;    // as written in the include
  std::string included;  // the file it names, relative to the root (empty when not found)
  int fileLayer = -1;
  int includedLayer = -1;
};

struct LayerCheckConfig {
  std::filesystem::path root;
  std::vector<std::string> checked;  // folders whose sources are checked
  // Where a quoted include is looked for after the including file's own folder, in order.
  std::vector<std::string> searchFolders;
};

struct LayerCheckResult {
  int files = 0;
  int includes = 0;
  std::vector<LayerBreak> breaks;  // by file, then line
};

LayerCheckResult CheckLayers(const LayerList& list, const LayerCheckConfig& config);

// One line naming the break: the file and line, the include, and the layers on both sides.
std::string DescribeBreak(const LayerList& list, const LayerBreak& b);

// The layer names of the table under the markdown heading `heading`, in table order: the first
// cell of each row, when it is a name in backticks.
std::vector<std::string> DocumentedLayers(std::string_view markdown, std::string_view heading);
