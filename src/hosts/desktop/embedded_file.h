// A file of the build taken into the program whole by the assembler:
// ROTORFLUG_EMBED_FILE(name, "path") at namespace scope defines the bytes
// name[] up to name_end[].
#pragma once

#include <cstddef>
#include <span>

#define ROTORFLUG_EMBED_FILE(name, path)                                       \
  asm(".section .rodata\n.balign 16\n" #name ":\n.incbin \"" path "\"\n" #name \
      "_end:\n"                                                                \
      ".previous\n");                                                          \
  extern "C" const unsigned char name[];                                       \
  extern "C" const unsigned char name##_end[]

namespace desktop {

inline std::span<const unsigned char> EmbeddedBytes(const unsigned char* begin,
                                                    const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace desktop
