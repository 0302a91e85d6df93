// F12: the picture on the screen saved as a PNG file, as --screenshot writes
// it, under a name of the date and time that no file there has yet.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The first free name in `dir` for a picture taken at `local`:
// rotorflug_YYYY-MM-DD_HH-MM-SS.png, then _2, _3, ... before ".png".
std::filesystem::path ScreenshotPath(const std::filesystem::path& dir, const std::tm& local);

// Saves the 320 x 200 XRGB `pixels` in `dir` (made when missing) at the local
// time `now`; its path, or nothing with the reason in `error`.
std::optional<std::string> SaveScreenshot(const std::vector<std::uint32_t>& pixels,
                                          const std::string& dir, std::time_t now,
                                          std::string& error);

}  // namespace desktop
