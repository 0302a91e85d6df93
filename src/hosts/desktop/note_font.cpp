/*
 * Embeds the font file that the notes are written in and returns its bytes.
 */
#include "note_font.h"

#include "hosts/desktop/embedded_file.h"

ROTORFLUG_EMBED_FILE(rotorflug_note_font, ROTORFLUG_NOTE_FONT);

namespace desktop {

std::span<const unsigned char> NoteFont() {
  return EmbeddedBytes(rotorflug_note_font, rotorflug_note_font_end);
}

}  // namespace desktop
