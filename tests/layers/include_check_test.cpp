// rotorflug-include-check on small trees of its own: what keeps to the layer
// table passes, and each way of breaking it is one line naming the include.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Three layers and a host: core sees the PC's interface only, screens sees
// core, the host sees the whole machine.
constexpr const char* kTable =
    "# library: its folders | what it sees\n"
    "rf_platform: platform | \n"
    "rf_core: core | platform/pc.h\n"
    "rf_screens: screens | platform/pc.h core\n"
    "rf_host: hosts/one | platform\n";

// A tree that keeps to kTable; each case changes or adds one file.
const std::map<std::string, std::string> kGoodTree = {
    {"platform/pc.h", "#pragma once\n#include \"machine.h\"\n"},
    {"platform/machine.h", "#pragma once\n#include <vector>\n"},
    {"core/state.h", "#pragma once\n#include \"platform/pc.h\"\n"},
    {"core/state.cpp", "#include \"state.h\"\n"},
    {"screens/menu.h", "#pragma once\n"},
    {"screens/menu.cpp", "#include \"core/state.h\"\n  #  include \"platform/pc.h\"\n"},
    {"hosts/one/host.cpp", "#include \"platform/machine.h\"\n"},
};

// The code stays -1 when the program cannot be started or does not exit normally, which matches
// neither the 0 nor the 1 that the cases expect.
struct Checked {
  int code = -1;
  std::string out;
};

// Writes the table and the sources below `dir`, runs the checker on them and collects its output.
// `dir` should be new for each call: files left from an earlier tree would be checked as well.
// ROTORFLUG_BIN_DIR must be set, since a std::string cannot be appended with a null pointer.
Checked Check(const fs::path& dir, const std::map<std::string, std::string>& tree) {
  fs::create_directories(dir);
  // layers.txt lies beside src, not in it. The case of an include from outside depends on this:
  // from src/hosts/one, ../../../layers.txt leads to this very file, which exists but is no
  // source.
  std::ofstream(dir / "layers.txt") << kTable;
  for (const auto& [path, text] : tree) {
    fs::create_directories((dir / "src" / path).parent_path());
    std::ofstream(dir / "src" / path) << text;
  }
  // The quotes keep paths with spaces whole for the shell, and 2>&1 puts error output into the
  // same text, so an unexpected message there also fails the comparison.
  const std::string command = std::string("\"") + std::getenv("ROTORFLUG_BIN_DIR") +
                              "/rotorflug-include-check\" \"" + (dir / "layers.txt").string() +
                              "\" \"" + (dir / "src").string() + "\" 2>&1";
  Checked c;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) c.out.append(buffer, n);
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe
    // while pclose waits for it. The result is a wait status, not the exit code itself, hence the
    // macros.
    const int status = ::pclose(p);
    c.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return c;
}

TEST(IncludeCheckTest, EachIncludeAgainstTheLayersIsOneLine) {
  if (std::getenv("ROTORFLUG_BIN_DIR") == nullptr) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
  rotorflug::testing::ScratchDir scratch("include_check");
  ASSERT_TRUE(scratch.made());
  struct Case {
    const char* what;
    // A path already in the good tree replaces that file, a new path adds one. The cycle case does
    // both: it rewrites core/state.h and adds core/limits.h.
    std::map<std::string, std::string> files;  // put into the good tree
    std::string fault;  // the one line expected; empty when the tree keeps to the table
  };
  const Case cases[] = {
      {"the tree as it is", {}, ""},
      {"a layer including the one above it",
       {{"core/flight.cpp", "#include \"state.h\"\n#include \"screens/menu.h\"\n"}},
       "core/flight.cpp:2: \"screens/menu.h\" is screens/menu.h, which rf_core does not see"},
      {"the same, relative to the file",
       {{"core/flight.cpp", "#include \"../screens/menu.h\"\n"}},
       "core/flight.cpp:1: \"../screens/menu.h\" is screens/menu.h, which rf_core does not see"},
      {"the game reaching past the PC's interface",
       {{"screens/title.cpp", "#include \"platform/machine.h\"\n"}},
       "screens/title.cpp:1: \"platform/machine.h\" is platform/machine.h, which rf_screens does "
       "not see"},
      {"an include of no file",
       {{"core/flight.cpp", "#include \"flihgt.h\"\n"}},
       "core/flight.cpp:1: \"flihgt.h\" is no file of the sources"},
      {"an include from outside the sources",
       {{"hosts/one/outside.cpp", "#include \"../../../layers.txt\"\n"}},
       "hosts/one/outside.cpp:1: \"../../../layers.txt\" lies outside the sources"},
      {"a folder in no library",
       {{"hosts/two/host.cpp", "#include \"platform/pc.h\"\n"}},
       "hosts/two/host.cpp: in no library of the layer table"},
      {"two headers including each other",
       {{"core/state.h", "#pragma once\n#include \"limits.h\"\n"},
        {"core/limits.h", "#pragma once\n#include \"state.h\"\n"}},
       "core/limits.h -> core/state.h -> core/limits.h: an include cycle"},
  };
  // Numbers a separate directory for each case, so that a file added by one case is not there for
  // the next.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> tree = kGoodTree;
    for (const auto& [file, text] : c.files) tree[file] = text;
    Checked r = Check(scratch.path() / std::to_string(n++), tree);
    if (c.fault.empty()) {
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_NE(r.out.find("every one keeps to the layers"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.code, 1);
      // Comparing the whole output, not searching in it, also proves that the one change causes no
      // second complaint.
      EXPECT_EQ(r.out, c.fault + "\n");
    }
  }
}

}  // namespace
