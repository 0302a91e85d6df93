// Writes input events as a script that the parser reads back to the same
// events at the same virtual times (to the nanosecond).
#pragma once

#include <string>
#include <vector>

#include "hosts/common/recording.h"
#include "platform/input.h"

namespace hosts {

// The script's first line, and the line of one event (with its line end);
// an event no script line can express becomes a comment.
std::string FormatScriptHeader();
std::string FormatScriptLine(const platform::InputEvent& event);

// A virtual time as the script writes it: milliseconds with up to six decimals.
std::string FormatScriptTime(platform::Nanos t);

// A time in whole `unit`s with as many decimals as it needs (none when whole):
// FormatDecimal(2500 ms, kSecond) is "2.5". The unit is a power of ten.
std::string FormatDecimal(platform::Nanos t, platform::Nanos unit);

}  // namespace hosts
