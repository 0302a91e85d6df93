// What the page's script (library_rotorflug.js, page.js) does for the web
// host: the canvas, the sound, the queue of the player's input, the browser's
// storage. Implemented in JavaScript.
#pragma once

#include <cstdint>

namespace web {

// Kinds of the input the page queues (rf_take_event).
enum class PageEvent : std::int32_t {
  kNone = 0,
  kKeyName = 1,      // name: a PC key by name ("Esc", "Enter", "F1", ...)
  kCharacter = 2,    // name: the character typed, in UTF-8
  kStickKey = 3,     // ints[0]: -1 left, 1 right; ints[1]: down
  kButtonKey = 4,    // ints[0]: joystick button 1 or 2; ints[1]: down
  kMouseMove = 5,    // reals[0], reals[1]: movement in pixels; ints[0]: the picture's width in them
  kMouseButton = 6,  // ints[0]: 0 left, 1 right; ints[1]: down
  kAway = 7,         // ints[0]: 1 the page was hidden or lost the focus, 0 it is back
  kTakeOver = 8,     // the player takes over a replay from the picture as it stands
};

// What the page lets the game do with the high-score table in the browser's
// storage (rf_table_storage): read it at the start, keep it when written.
constexpr std::int32_t kTableRestore = 1;
constexpr std::int32_t kTableSave = 2;

// Gamepad state bits (rf_gamepad).
constexpr std::int32_t kPadButton1 = 1;
constexpr std::int32_t kPadButton2 = 2;
constexpr std::int32_t kPadLeft = 4;
constexpr std::int32_t kPadRight = 8;

}  // namespace web

extern "C" {
// The next queued input event: its kind (kNone when the queue is empty).
std::int32_t rf_take_event(std::int32_t* ints, double* reals, char* name, std::int32_t nameSize);
// The first gamepad: 1 when one is connected, its X axis and state bits.
std::int32_t rf_gamepad(double* axis, std::int32_t* state);
// 320 x 200 RGBA pixels onto the canvas; null draws the last ones again.
void rf_present(const std::uint8_t* rgba);
// Gives the browser its turn for up to `ms` milliseconds, less when the page
// queues input meanwhile.
void rf_sleep(std::int32_t ms);
// The time between two refreshes of the browser's display, in milliseconds.
double rf_refresh_ms();
// 0 when the page was asked to keep running while the player looks away.
std::int32_t rf_pause_when_away();
// The canvas as it shows now, kept by the page under `name` (screenshots).
void rf_capture(const char* name);
void rf_video_mode(std::int32_t graphics);
void rf_console(const char* utf8);
void rf_trace(const char* line);
// Samples at 44100 Hz for the speaker; 0 when the page's sound is not running (dropped).
std::int32_t rf_audio_push(const std::int16_t* samples, std::int32_t count);
// The browser's storage: the bytes kept under `key` (their length, -1 for none).
std::int32_t rf_storage_get(const char* key, std::uint8_t* buffer, std::int32_t size);
void rf_storage_put(const char* key, const std::uint8_t* data, std::int32_t size);
// The script handed to the page: its length in bytes of UTF-8 (-1 for none),
// and the script copied into `buffer` of `size` bytes with its closing NUL
// (its length, or -1 when it does not fit).
std::int32_t rf_script_size();
std::int32_t rf_script_copy(char* buffer, std::int32_t size);
// kTableRestore and kTableSave, as the page allows them for this run.
std::int32_t rf_table_storage();
// Lines of the run's recording, in the format of --record, as the PC takes the input.
void rf_record(const char* lines);
// The characters (code points) the PC's keyboard types as printable ones:
// those the page's field for a name takes.
void rf_name_characters(const std::int32_t* codePoints, std::int32_t count);
void rf_finished(std::int32_t code);
// Waits until this page holds the lock of the high-score table that all the
// browser's pages of the game share, or gave up waiting; rf_table_unlock
// lets it go.
void rf_table_lock();
void rf_table_unlock();
// The script handed to the page cannot be played (`error` says why): the page
// goes on with the game that ran before it. The run ends without beginning.
void rf_script_refused(const char* error);
// The run begins: from now on the page's input, picture and sound are its.
void rf_begin();
}
