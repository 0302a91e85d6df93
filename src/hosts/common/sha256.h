// SHA-256 of a byte string, as `sha256sum` prints it (64 lower-case hex
// digits): the names of level files in a recording, and reference digests of
// large outputs (a whole game's sound) that a reviewer can check by hand.
#pragma once

#include <string>
#include <string_view>

namespace hosts {

std::string Sha256Hex(std::string_view data);

}  // namespace hosts
