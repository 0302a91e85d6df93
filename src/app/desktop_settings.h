// The window's options: the settings file's, overridden by the command line.
#pragma once

#include "app/options.h"
#include "app/settings_file.h"
#include "hosts/desktop/desktop_host.h"

namespace app {

desktop::DesktopOptions DesktopOptionsFor(const Options& options, const HostSettings& settings);

}  // namespace app
