#include "desktop_settings.h"

namespace app {

desktop::DesktopOptions DesktopOptionsFor(const Options& options, const HostSettings& settings) {
  desktop::DesktopOptions d;
  d.fullscreen = options.fullscreen || settings.fullscreen.value_or(d.fullscreen);
  d.scale = options.scale.value_or(settings.scale.value_or(d.scale));
  d.integerScale = options.integerScale || settings.integerScale.value_or(d.integerScale);
  d.mute = options.mute || settings.mute.value_or(d.mute);
  d.pauseWhenAway = !options.noPause && settings.pauseOnFocusLoss.value_or(d.pauseWhenAway);
  d.joystick = !options.noJoystick;
  return d;
}

}  // namespace app
