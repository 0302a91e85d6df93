// Any command line: the input's bytes split at NUL into the arguments. The
// parser accepts it or answers one line of error; it never reads past argc.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"rotorflug"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(current);
  // Each argument in a buffer of its own, so that reading past one shows.
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<const char*> argv;
  for (const std::string& a : args) {
    buffers.push_back(std::make_unique<char[]>(a.size() + 1));
    std::copy(a.begin(), a.end(), buffers.back().get());
    buffers.back()[a.size()] = '\0';
    argv.push_back(buffers.back().get());
  }
  argv.push_back(nullptr);

  app::Options options;
  std::string error;
  if (app::ParseOptions(static_cast<int>(args.size()), argv.data(), options, error)) {
    if (options.maxTime) FUZZ_CHECK(*options.maxTime > 0);
    if (options.scale) FUZZ_CHECK(*options.scale >= 1 && *options.scale <= 16);
    for (const hosts::ScreenshotRequest& s : options.screenshots) FUZZ_CHECK(!s.file.empty());
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.find('\n') == std::string::npos);
  }
  return 0;
}
