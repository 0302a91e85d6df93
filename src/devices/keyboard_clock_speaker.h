// The keyboard through the BIOS buffer, the BIOS tick clock, millisecond waits
// and the PC speaker on timer channel 2.
#pragma once

#include <cstdint>

// Characters ReadKey returns for the keys the game answers to.
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

void SpeakerInit();
void ToneOn(std::uint16_t frequency);
void ToneOff();
bool KeyWaiting();
// Waits for a key, returns its character, stores its scan code, empties the buffer.
std::uint8_t ReadKey(std::uint8_t& scan);
void WaitMs(std::uint16_t n);
std::int32_t TickCount();
