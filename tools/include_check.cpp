// rotorflug-include-check: every include of the sources against the table of
// layers that the build writes (layers.txt), and no include cycle.
//
//   rotorflug-include-check LAYERS.txt SRC_DIR          one line per fault, exit 1
//   rotorflug-include-check LAYERS.txt SRC_DIR --dot    the libraries' include graph
//
// A table line reads "LIBRARY: FOLDER... | SEEN..."; a source belongs to the
// library of the deepest folder that holds it and may include its library's
// folders and what it sees: whole folders, or single headers. Quoted includes
// are resolved as the compiler does, beside the file first, so that a
// relative "../" include cannot pass by the layers.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Library {
  std::string name;
  std::vector<std::string> folders;
  std::vector<std::string> sees;  // folders, or single headers
};

struct Include {
  int line;
  std::string written;  // as between the quotes
  std::string target;   // resolved, relative to the sources; empty when not found
};

struct Source {
  std::string path;  // relative to the sources
  const Library* library = nullptr;
  std::vector<Include> includes;
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ReadTable(const std::string& path, std::vector<Library>& table, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':'), bar = line.find('|');
    if (colon == std::string::npos || bar == std::string::npos || bar < colon) {
      error = path + ":" + std::to_string(number) + ": not LIBRARY: FOLDER... | SEEN...";
      return false;
    }
    Library l{line.substr(0, colon), Words(line.substr(colon + 1, bar - colon - 1)),
              Words(line.substr(bar + 1))};
    table.push_back(std::move(l));
  }
  return true;
}

// `path` lies in `folder`, or is it.
bool Within(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

const Library* LibraryOf(const std::string& path, const std::vector<Library>& table) {
  const Library* best = nullptr;
  std::size_t depth = 0;
  const std::string dir = fs::path(path).parent_path().string();
  for (const Library& l : table) {
    for (const std::string& f : l.folders) {
      if (Within(dir, f) && (best == nullptr || f.size() > depth)) {
        best = &l;
        depth = f.size();
      }
    }
  }
  return best;
}

bool Sees(const Library& l, const std::string& target) {
  const std::string dir = fs::path(target).parent_path().string();
  for (const auto* list : {&l.folders, &l.sees}) {
    for (const std::string& s : *list) {
      if (target == s || Within(dir, s)) return true;
    }
  }
  return false;
}

// The source file `written` names, relative to `root`, as the compiler finds
// it: beside the including file, then in the sources' root. A file outside
// the sources comes out starting with "..".
std::string Resolve(const fs::path& root, const std::string& from, const std::string& written) {
  for (const fs::path& base : {(root / from).parent_path(), root}) {
    const fs::path candidate = (base / written).lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_relative(root).string();
  }
  return {};
}

bool OutsideTheSources(const std::string& target) {
  return *fs::path(target).begin() == "..";
}

std::vector<Include> QuotedIncludes(const fs::path& file) {
  std::vector<Include> found;
  std::ifstream in(file);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    const std::size_t open = line.find('"', i + 7);
    if (open == std::string::npos) continue;  // <system> headers are no layer's
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    found.push_back({number, line.substr(open + 1, close - open - 1), {}});
  }
  return found;
}

std::vector<Source> ReadSources(const fs::path& root, const std::vector<Library>& table) {
  std::vector<Source> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    Source s;
    s.path = entry.path().lexically_relative(root).string();
    s.library = LibraryOf(s.path, table);
    s.includes = QuotedIncludes(entry.path());
    for (Include& inc : s.includes) inc.target = Resolve(root, s.path, inc.written);
    sources.push_back(std::move(s));
  }
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.path < b.path; });
  return sources;
}

void LayerFaults(const std::vector<Source>& sources, std::vector<std::string>& faults) {
  for (const Source& s : sources) {
    if (s.library == nullptr) {
      faults.push_back(s.path + ": in no library of the layer table");
      continue;
    }
    for (const Include& inc : s.includes) {
      const std::string at = s.path + ":" + std::to_string(inc.line) + ": \"" + inc.written + "\"";
      if (inc.target.empty()) {
        faults.push_back(at + " is no file of the sources");
      } else if (OutsideTheSources(inc.target)) {
        faults.push_back(at + " lies outside the sources");
      } else if (!Sees(*s.library, inc.target)) {
        faults.push_back(at + " is " + inc.target + ", which " + s.library->name + " does not see");
      }
    }
  }
}

// Include cycles between files, each reported once from its first file.
void CycleFaults(const std::vector<Source>& sources, std::vector<std::string>& faults) {
  std::map<std::string, std::vector<std::string>> edges;
  for (const Source& s : sources) {
    for (const Include& inc : s.includes) {
      if (!inc.target.empty()) edges[s.path].push_back(inc.target);
    }
  }
  enum class Mark { kNew, kOnPath, kDone };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  auto visit = [&](auto& self, const std::string& file) -> void {
    mark[file] = Mark::kOnPath;
    path.push_back(file);
    for (const std::string& next : edges[file]) {
      if (mark[next] == Mark::kOnPath) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          cycle += *it + " -> ";
        faults.push_back(cycle + next + ": an include cycle");
      } else if (mark[next] == Mark::kNew) {
        self(self, next);
      }
    }
    path.pop_back();
    mark[file] = Mark::kDone;
  };
  for (const Source& s : sources) {
    if (mark[s.path] == Mark::kNew) visit(visit, s.path);
  }
}

// The libraries and their includes of one another, with how many there are.
void PrintDot(const std::vector<Source>& sources, const std::vector<Library>& table) {
  std::map<std::pair<std::string, std::string>, int> counts;
  for (const Source& s : sources) {
    if (s.library == nullptr) continue;
    for (const Include& inc : s.includes) {
      const Library* to = inc.target.empty() ? nullptr : LibraryOf(inc.target, table);
      if (to != nullptr && to != s.library) ++counts[{s.library->name, to->name}];
    }
  }
  std::cout << "digraph includes {\n  rankdir=BT;\n";
  for (const Library& l : table) std::cout << "  \"" << l.name << "\";\n";
  for (const auto& [edge, n] : counts)
    std::cout << "  \"" << edge.first << "\" -> \"" << edge.second << "\" [label=" << n << "];\n";
  std::cout << "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool dot = argc == 4 && std::string(argv[3]) == "--dot";
  if (argc != 3 && !dot) {
    std::cerr << "usage: rotorflug-include-check LAYERS.txt SRC_DIR [--dot]\n";
    return 2;
  }
  std::vector<Library> table;
  std::string error;
  if (!ReadTable(argv[1], table, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  const fs::path root = fs::path(argv[2]).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::cerr << argv[2] << ": not a directory\n";
    return 2;
  }
  std::vector<Source> sources;
  try {
    sources = ReadSources(root, table);
  } catch (const fs::filesystem_error& e) {
    std::cerr << e.path1().string() << ": " << e.code().message() << "\n";
    return 2;
  }
  if (dot) {
    PrintDot(sources, table);
    return 0;
  }
  std::vector<std::string> faults;
  LayerFaults(sources, faults);
  CycleFaults(sources, faults);
  for (const std::string& f : faults) std::cout << f << "\n";
  if (!faults.empty()) return 1;
  std::size_t includes = 0;
  for (const Source& s : sources) includes += s.includes.size();
  std::cout << sources.size() << " files, " << includes
            << " includes: every one keeps to the layers, and none makes a cycle\n";
  return 0;
}
