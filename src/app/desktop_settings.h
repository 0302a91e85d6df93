// The window's options: the settings file's, overridden by the command line.
#pragma once

#include <string>

#include "app/data_location.h"
#include "app/options.h"
#include "app/settings_file.h"
#include "hosts/desktop/desktop_options.h"

namespace app {

desktop::DesktopOptions DesktopOptionsFor(const Options& options, const HostSettings& settings);

// The scale the settings file gives (the default when it gives none).
int FileScale(const HostSettings& settings);
// Whether the window starts at the size it was last closed at: not when
// --scale asks for a size, nor when the file's scale was changed after the
// size was kept (the one set last wins).
bool UsesKeptSize(const Options& options, const HostSettings& settings);

// Where F12 saves the picture: rotorflug in the player's picture folder, else
// `dataDir`.
std::string ScreenshotDirectory(const Environment& env, const std::string& dataDir);

// The key names a settings file may give (those SDL knows).
bool IsKeyName(const std::string& name);

}  // namespace app
