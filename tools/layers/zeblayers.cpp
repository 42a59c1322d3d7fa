// zeblayers: checks that every quoted include of the show's code runs down the layers of
// tools/layers.txt, and that docs/architecture.md shows the same layers. Status 0 when all is in
// order, 1 when an include breaks it (each one named), 2 when the list or the notes cannot be read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "layers.h"

namespace {

// The defaults named here repeat the initialisers of Options, and the folder list repeats the one
// main passes to CheckLayers; change them together.
constexpr const char* kUsage =
    "usage: zeblayers [--root DIR] [--layers FILE] [--docs FILE]\n"
    "Checks the quoted includes of src/, apps/, tools/ and bench/ under DIR (.) against the\n"
    "layers of FILE (tools/layers.txt), and that the notes (docs/architecture.md) list them.\n";

struct Options {
  std::filesystem::path root = ".";
  std::string layers = "tools/layers.txt";
  std::string docs = "docs/architecture.md";
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    // Options come in pairs, so a last argument without a value fails. After the increment below,
    // i is at the value and argv[i - 1] at the option's name; a repeated option overwrites the
    // earlier value.
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (std::strcmp(argv[i - 1], "--root") == 0) {
      options.root = value;
    } else if (std::strcmp(argv[i - 1], "--layers") == 0) {
      options.layers = value;
    } else if (std::strcmp(argv[i - 1], "--docs") == 0) {
      options.docs = value;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  // text is empty for the first name, so "base" and "ui" give "base < ui", with the ground on the
  // left.
  for (const std::string& name : names) text += (text.empty() ? "" : " < ") + name;
  return text;
}

std::vector<std::string> NamesOf(const LayerList& list) {
  std::vector<std::string> names;
  for (const Layer& layer : list.layers) names.push_back(layer.name);
  return names;
}

// The notes' table under "## Layers" must name the same layers in the same order.
bool DocsAgree(const Options& options, const LayerList& list) {
  std::string docs;
  // Joining an absolute path to the root yields that path alone, so --docs may point outside the
  // root.
  if (!ReadFile(options.root / options.docs, docs)) {
    std::fprintf(stderr, "zeblayers: cannot read %s\n", options.docs.c_str());
    return false;
  }
  const std::vector<std::string> documented = DocumentedLayers(docs, "Layers");
  // Vector equality compares length, names and order, so a missing, extra or swapped row is a
  // mismatch.
  if (documented == NamesOf(list)) return true;
  std::fprintf(stderr, "zeblayers: the table under '## Layers' in %s lists [%s], %s lists [%s]\n",
               options.docs.c_str(), Joined(documented).c_str(), options.layers.c_str(),
               Joined(NamesOf(list)).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!ReadFile(options.root / options.layers, text)) {
    std::fprintf(stderr, "zeblayers: cannot read %s\n", options.layers.c_str());
    return 2;
  }
  const LayerList list = ParseLayers(text);
  // Must precede the steps below: a bad list comes back with no layers, and every include that
  // resolves would then be unplaced.
  if (!list.ok()) {
    std::fprintf(stderr, "%s:%d: %s\n", options.layers.c_str(), list.errorLine, list.error.c_str());
    return 2;
  }
  // Notes that disagree end the run with 2, like unreadable ones, before the sources are walked.
  if (!DocsAgree(options, list)) return 2;
  const LayerCheckResult result =
      CheckLayers(list, {options.root, {"src", "apps", "tools", "bench"}, {"src", "tools/content", "third_party/musl/include"}});
  for (const LayerBreak& b : result.breaks) std::printf("%s\n", DescribeBreak(list, b).c_str());
  if (!result.breaks.empty()) {
    std::printf("zeblayers: %zu of %d includes break the layer order %s\n", result.breaks.size(),
                result.includes, Joined(NamesOf(list)).c_str());
    return 1;
  }
  std::printf("zeblayers: %d includes in %d files run down the layers %s\n", result.includes, result.files,
              Joined(NamesOf(list)).c_str());
  return 0;
}
