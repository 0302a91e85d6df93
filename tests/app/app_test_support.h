// Running the program from a test: argv from strings, output captured, files
// in a fresh directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"

namespace rotorflug::testing {

struct RunResult {
  int code = 0;
  std::string out;
  std::string err;
};

inline RunResult RunProgram(const std::vector<std::string>& args,
                            const std::function<void()>& game) {
  std::vector<std::string> storage = {"rotorflug"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  RunResult r;
  r.code = app::RunRotorflug(static_cast<int>(storage.size()), argv.data(), game, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A directory of its own for each test, emptied first.
inline std::string FreshDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("app_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace rotorflug::testing
