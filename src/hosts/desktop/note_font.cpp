#include "note_font.h"

// The font file, taken in whole by the assembler.
asm(".section .rodata\n"
    ".balign 16\n"
    "rotorflug_note_font:\n"
    ".incbin \"" ROTORFLUG_NOTE_FONT
    "\"\n"
    "rotorflug_note_font_end:\n"
    ".previous\n");

extern "C" const unsigned char rotorflug_note_font[];
extern "C" const unsigned char rotorflug_note_font_end[];

namespace desktop {

const unsigned char* NoteFontData() {
  return rotorflug_note_font;
}

std::size_t NoteFontSize() {
  return static_cast<std::size_t>(rotorflug_note_font_end - rotorflug_note_font);
}

}  // namespace desktop
