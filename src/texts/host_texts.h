// The texts of the window and the program around the game, in UTF-8, in the
// language the game runs in: the notes the window shows over the picture.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace texts {

std::string SoundOffNote();
std::string VolumeNote(int percent);
std::string ScreenshotSavedNote(std::string_view file);
std::string ScreenshotNotSavedNote(std::string_view why);
std::string PauseNote();
// `lines` lines of the settings file `file` had no effect: the defaults hold there.
std::string SettingsWithoutEffectNote(std::string_view file, std::size_t lines);

}  // namespace texts
