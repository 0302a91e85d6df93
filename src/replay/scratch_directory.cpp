/*
 * Makes a uniquely named temporary directory and removes it with its contents on destruction.
 */
#include "scratch_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace replay {

ScratchDirectory::~ScratchDirectory() {
  std::error_code ec;
  // The path is empty unless Make succeeded; the error code keeps a failed removal from throwing
  // here.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool ScratchDirectory::Make(const std::string& what, std::string& error) {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string templ = (temp / "rotorflug-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    error = "cannot make a directory for " + what + ": " + std::strerror(errno);
    return false;
  }
  path_ = templ;
  return true;
}

}  // namespace replay
