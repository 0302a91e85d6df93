// What the fuzz targets share: a scratch program directory of their own, and a
// fresh emulated PC attached for the game with every game global at its start.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/game_state.h"
#include "fuzz_check.h"
#include "game/main_sequence.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace fuzz {

// One directory per fuzzing process, removed when the process ends. The name
// is never destroyed, so that the removal at exit can still use it.
inline const std::string& ScratchDir() {
  static const std::string* const dir = [] {
    auto* made = new std::string(
        (std::filesystem::temp_directory_path() / "rotorflug-fuzz-XXXXXX").string());
    if (::mkdtemp(made->data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

inline std::string PathOf(const std::string& name) {
  return ScratchDir() + "/" + name;
}

// Writes `size` bytes as the file `name` of the scratch directory.
inline void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(PathOf(name).c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(name.c_str());
    std::abort();
  }
}

// Empties the scratch directory, so that one input never sees another's files.
inline void ClearScratchDir() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// A PC booted for one input: the program in the scratch directory, a limit on
// virtual time, the game at its start. Detached again at the end. One machine
// serves the whole process, restarted for each input.
class FreshPc {
 public:
  explicit FreshPc(platform::Nanos maxTime, platform::MachineConfig config = {}) {
    config.programPath = ScratchDir() + "/ROTORFLG.EXE";
    config.maxTime = maxTime;
    static platform::Machine* const machine = new platform::Machine();
    machine_ = machine;
    machine_->Restart(std::move(config));
    pc::Attach(machine_);
    ResetAllGlobals();
    GameState.ProgramDirectory = ScratchDir() + "/";
  }
  FreshPc(const FreshPc&) = delete;
  FreshPc& operator=(const FreshPc&) = delete;
  ~FreshPc() { pc::Attach(nullptr); }

  platform::Machine& machine() { return *machine_; }

  // The program's level files are read from `dir`, as an installed copy's are;
  // whatever the program writes still goes to the scratch directory.
  void ReadLevelsFrom(const std::string& dir) {
    machine_->files().JoinReadOnlyDirectory(ScratchDir(), dir);
  }

  // Runs `body` as the program runs; ending the program and reaching the
  // time limit are normal outcomes for any input.
  template <typename F>
  void Run(F&& body) {
    try {
      body();
    } catch (const platform::ProgramEnd&) {
    } catch (const platform::TimeLimitReached&) {
    }
  }

 private:
  platform::Machine* machine_;
};

}  // namespace fuzz
