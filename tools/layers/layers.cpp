// The layer check's core: the list, the includes of one file, and the walk over the tree.
#include "layers.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Splits at runs of whitespace, so indentation and the carriage return of a CRLF line end never
// reach a word; a blank line gives an empty vector.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool IsLayerName(const std::string& word) {
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// A listed path is plain and relative: no empty, "." or ".." parts, no trailing slash.
bool IsPlainPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::istringstream parts(path);
  // getline yields an empty part between two slashes, so "src//core" is refused. Paths must be
  // spelled one way because LayerOf compares them as text.
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// Why a line cannot be added to the list read so far, or empty when it can.
std::string ProblemOf(const std::vector<std::string>& words,
                      const std::set<std::string>& names, const std::set<std::string>& paths) {
  if (!IsLayerName(words[0])) return "layer name '" + words[0] + "' is not lower-case letters, digits, '_' or '-'";
  if (words.size() < 2) return "layer '" + words[0] + "' names no folder or file";
  if (names.count(words[0]) != 0) return "layer '" + words[0] + "' is listed twice";
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!IsPlainPath(words[i])) return "'" + words[i] + "' is not a plain relative path";
    if (paths.count(words[i]) != 0) return "'" + words[i] + "' is listed twice";
  }
  return {};
}

bool IsSource(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".inc", ".c", ".cc", ".cpp"};
  return kExtensions.count(path.extension().string()) != 0;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Works on the spelling alone, without touching the disk. Forward slashes on every platform make
// the result comparable with the listed paths: "src/a.cpp" under root "." stays "src/a.cpp".
std::string Relative(const fs::path& path, const fs::path& root) {
  return path.lexically_relative(root).generic_string();
}

// The file a quoted include names: in the including file's folder first, then in the search
// folders in order. Empty when there is none.
std::string Resolve(const LayerCheckConfig& config, const fs::path& file, const std::string& target) {
  std::error_code error;
  // Normalising folds ".." away, so "../b/x.h" included from src/a becomes src/b/x.h, a name
  // LayerOf can match against the list.
  const fs::path own = (file.parent_path() / target).lexically_normal();
  if (fs::is_regular_file(own, error)) return Relative(own, config.root);
  for (const std::string& folder : config.searchFolders) {
    const fs::path candidate = (config.root / folder / target).lexically_normal();
    if (fs::is_regular_file(candidate, error)) return Relative(candidate, config.root);
  }
  return {};
}

std::vector<fs::path> SourcesUnder(const LayerCheckConfig& config) {
  std::vector<fs::path> files;
  for (const std::string& folder : config.checked) {
    std::error_code error;
    // A folder that cannot be opened sets the error, so the loop ends at once and adds nothing. A
    // successful increment clears the error, so a failed is_regular_file on one entry does not end
    // the walk.
    for (fs::recursive_directory_iterator it(config.root / folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error) && IsSource(it->path())) files.push_back(it->path().lexically_normal());
    }
  }
  // Directory iteration has no set order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

void CheckFile(const LayerList& list, const LayerCheckConfig& config, const fs::path& file,
               LayerCheckResult& result) {
  const std::string name = Relative(file, config.root);
  const int fileLayer = LayerOf(list, name);
  for (const QuotedInclude& include : QuotedIncludes(ReadText(file))) {
    ++result.includes;
    LayerBreak b{BreakKind::Upward, name, include.line, include.target, Resolve(config, file, include.target),
                 fileLayer, -1};
    if (b.included.empty()) {
      b.kind = BreakKind::NotFound;
      result.breaks.push_back(b);
      continue;
    }
    b.includedLayer = LayerOf(list, b.included);
    // Must come before the comparison: the -1 of an unplaced included file would otherwise pass as
    // lying below everything. Index 0 is the ground, so a file of layer 1 may include layers 0 and
    // 1, while 2 is a break.
    if (fileLayer < 0 || b.includedLayer < 0) b.kind = BreakKind::Unplaced;
    if (b.kind == BreakKind::Unplaced || b.includedLayer > fileLayer) result.breaks.push_back(b);
  }
}

void CheckListedPaths(const LayerList& list, const fs::path& root, LayerCheckResult& result) {
  for (std::size_t i = 0; i < list.layers.size(); ++i) {
    for (const std::string& path : list.layers[i].paths) {
      std::error_code error;
      if (fs::exists(root / path, error)) continue;
      // With no including file, file and line stay empty, and both layer fields carry the listing
      // layer, which DescribeBreak takes from fileLayer.
      LayerBreak b{BreakKind::MissingPath, "", 0, path, path, static_cast<int>(i), static_cast<int>(i)};
      result.breaks.push_back(b);
    }
  }
}

std::string LayerName(const LayerList& list, int layer) {
  // -1 is handled first, as the cast would turn it into a huge index.
  return layer < 0 ? std::string("no layer") : "layer " + list.layers[static_cast<std::size_t>(layer)].name;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

LayerList ParseLayers(std::string_view text) {
  LayerList list;
  std::set<std::string> names, paths;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::vector<std::string> words = Words(line.substr(0, line.find('#')));
    if (words.empty()) continue;
    const std::string problem = ProblemOf(words, names, paths);
    // The first bad line discards the layers read so far; its number is at least 1, which is what
    // makes ok() false.
    if (!problem.empty()) return LayerList{{}, number, problem};
    names.insert(words[0]);
    paths.insert(words.begin() + 1, words.end());
    list.layers.push_back(Layer{words[0], {words.begin() + 1, words.end()}});
  }
  // Empty text has no lines, so number is 0 and is raised to 1; an error line of 0 would read as a
  // good list.
  if (list.layers.empty()) return LayerList{{}, number == 0 ? 1 : number, "the list names no layer"};
  return list;
}

int LayerOf(const LayerList& list, std::string_view path) {
  int best = -1;
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i < list.layers.size(); ++i) {
    for (const std::string& listed : list.layers[i].paths) {
      // The '/' test stops a match in the middle of a name: "src/core" holds "src/core/a.h" but
      // not "src/corex.h", whose character at index 8 is 'x'. The size test keeps that index in
      // range.
      const bool inside = path == listed || (path.size() > listed.size() && path.substr(0, listed.size()) == listed &&
                                             path[listed.size()] == '/');
      // With "src" and "src/core" both listed, "src/core/a.h" goes to the layer of the latter, 8
      // characters against 3, in whichever order they stand.
      if (inside && listed.size() > bestLength) {
        best = static_cast<int>(i);
        bestLength = listed.size();
      }
    }
  }
  return best;
}

// Reads line by line without running the preprocessor, so includes under an #if count whichever
// way the condition goes.
std::vector<QuotedInclude> QuotedIncludes(std::string_view source) {
  std::vector<QuotedInclude> includes;
  std::istringstream in{std::string(source)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::string rest = Trimmed(line);
    if (rest.empty() || rest[0] != '#') continue;
    rest = Trimmed(std::string_view(rest).substr(1));
    if (rest.rfind("include", 0) != 0) continue;
    rest = Trimmed(std::string_view(rest).substr(7));
    const auto close = rest.find('"', 1);
    // Angle brackets, a macro name and include_next all fail the test for a leading quote.
    if (rest.empty() || rest[0] != '"' || close == std::string::npos) continue;
    // For the target a/b.h, rest is "a/b.h" with its quotes: close is 6, and substr(1, 5) drops
    // both quotes.
    includes.push_back({number, rest.substr(1, close - 1)});
  }
  return includes;
}

LayerCheckResult CheckLayers(const LayerList& list, const LayerCheckConfig& config) {
  LayerCheckResult result;
  CheckListedPaths(list, config.root, result);
  for (const fs::path& file : SourcesUnder(config)) {
    ++result.files;
    CheckFile(list, config, file, result);
  }
  return result;
}

std::string DescribeBreak(const LayerList& list, const LayerBreak& b) {
  const std::string where = b.file + ":" + std::to_string(b.line) + ": includes \"" + b.target + "\"";
  switch (b.kind) {
    case BreakKind::Upward:
      return where + " (" + b.included + "): " + LayerName(list, b.fileLayer) + " may not use " +
             LayerName(list, b.includedLayer) + ", which lies above it";
    case BreakKind::Unplaced:
      return where + " (" + b.included + "): " + LayerName(list, b.fileLayer) + " includes a file of " +
             LayerName(list, b.includedLayer) + "; every checked file must lie in a layer";
    case BreakKind::NotFound:
      return where + ": no such file beside it or in the search folders";
    // Leaves the switch for the last return, since the wording in where does not fit a break with
    // no including file.
    case BreakKind::MissingPath:
      break;
  }
  return "'" + b.target + "' of " + LayerName(list, b.fileLayer) + " does not exist";
}

std::vector<std::string> DocumentedLayers(std::string_view markdown, std::string_view heading) {
  std::vector<std::string> names;
  std::istringstream in{std::string(markdown)};
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = Trimmed(line);
    if (text.rfind('#', 0) == 0) {
      inside = Trimmed(std::string_view(text).substr(text.find_first_not_of('#'))) == heading;
      continue;
    }
    // Table heads and the dashed row under them lack the backtick after "| " and are passed over.
    if (!inside || text.rfind("| `", 0) != 0) continue;
    const auto close = text.find('`', 3);
    const auto cellEnd = text.find('|', 1);
    // In "| `base` |" the closing backtick is at 7 and the cell ends at 9, so the name is
    // substr(3, 4). A row with no second bar has cellEnd at npos, which is above every position
    // found.
    if (close != std::string::npos && close < cellEnd) names.push_back(text.substr(3, close - 3));
  }
  return names;
}
