// rotorflug-level's whole path on any file: the first byte picks the command
// (build, show or check, of a text or a .lev) and what stands in its way (a
// level file built before, a link, a FIFO); the rest is the input file. The
// tool answers 0, 1 (check: not won) or 2 with one line on stderr; a build
// replaces its output whole, which shows and builds back to the same bytes,
// or leaves the old one as it was; nothing of its own stays behind, neither
// beside the output nor in $TMPDIR.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_pc.h"
#include "tools/level_tool.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

Result Run(std::vector<std::string> args) {
  args.insert(args.begin(), "rotorflug-level");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  int code = level_tool::Run(static_cast<int>(args.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A refusal: exit code 2 and one line on stderr.
bool Refused(const Result& r) {
  return r.code == 2 && r.out.empty() && !r.err.empty() && r.err.back() == '\n' &&
         std::count(r.err.begin(), r.err.end(), '\n') == 1;
}

// The check's scratch directories of this process in $TMPDIR.
int ScratchDirectories() {
  const std::string mine = "rotorflug-check." + std::to_string(::getpid()) + ".";
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    n += e.path().filename().string().rfind(mine, 0) == 0;
  }
  return n;
}

// A level of 11 empty rows, as the tool builds it: what a build replaces.
const std::string kOldLevel(11 * 16, '\0');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int command = data[0] & 3;          // build, build, show, check
  const int inTheWay = (data[0] >> 2) & 3;  // a level, a link to one, a FIFO, nothing
  const bool lev = (data[0] >> 4) & 1;      // check: the input is a .lev
  fuzz::ClearScratchDir();
  const fs::path dir = fuzz::ScratchDir();
  const std::string in = command == 2 || (command == 3 && lev) ? "in.lev" : "in.txt";
  fuzz::WriteFile(in, data + 1, size - 1);
  const fs::path input = dir / in, output = dir / "out.lev";
  fs::path held = output;  // the file a build writes
  if (inTheWay == 0) {
    fuzz::WriteFile("out.lev", reinterpret_cast<const std::uint8_t*>(kOldLevel.data()),
                    kOldLevel.size());
  } else if (inTheWay == 1) {
    fuzz::WriteFile("kept.lev", reinterpret_cast<const std::uint8_t*>(kOldLevel.data()),
                    kOldLevel.size());
    fs::create_symlink("kept.lev", output);
    held = dir / "kept.lev";
  } else if (inTheWay == 2) {
    FUZZ_CHECK(::mkfifo(output.c_str(), 0600) == 0);
  }

  Result r;
  if (command < 2) {
    r = Run({"build", input.string(), output.string()});
    if (r.code == 0) {
      FUZZ_CHECK(r.out.empty() && r.err.empty() && inTheWay != 2);
      if (inTheWay == 1) FUZZ_CHECK(fs::is_symlink(output));
      // The game's file shows as a text that builds back to the same bytes.
      const std::string built = Read(held);
      Result shown = Run({"show", output.string()});
      FUZZ_CHECK(shown.code == 0 && shown.err.empty());
      fuzz::WriteFile("again.txt", reinterpret_cast<const std::uint8_t*>(shown.out.data()),
                      shown.out.size());
      Result again = Run({"build", (dir / "again.txt").string(), (dir / "again.lev").string()});
      FUZZ_CHECK(again.code == 0 && Read(dir / "again.lev") == built);
    } else {
      FUZZ_CHECK(Refused(r));
      if (inTheWay < 2) FUZZ_CHECK(Read(held) == kOldLevel);
      if (inTheWay == 2) FUZZ_CHECK(fs::is_fifo(output));
      if (inTheWay == 3) FUZZ_CHECK(!fs::exists(output));
    }
  } else if (command == 2) {
    r = Run({"show", input.string()});
    FUZZ_CHECK(r.code == 0 ? r.err.empty() : Refused(r));
  } else {
    r = Run({"check", input.string()});
    FUZZ_CHECK(r.code == 0 || r.code == 1 || Refused(r));
    if (r.code != 2) FUZZ_CHECK(r.err.empty() && !r.out.empty());
    FUZZ_CHECK(ScratchDirectories() == 0);
  }
  // Nothing of the tool's own beside its files.
  for (const auto& e : fs::directory_iterator(dir)) {
    FUZZ_CHECK(e.path().filename().string().find(".new.") == std::string::npos);
  }
  return 0;
}
