/*
 * Merges the settings file and the command line into the window's options, one field at a time.
 * Each field starts from the default in DesktopOptions, takes the file's value when there is one,
 * and yields to a command-line option that speaks to it.
 */
#include "desktop_settings.h"

#include "app/user_dirs.h"
#include "hosts/desktop/desktop_input.h"

namespace app {

namespace {

// An absent or unknown name leaves the key as it was, so the default binding stays.
void SetKey(desktop::Key& key, const std::optional<std::string>& name) {
  if (!name) return;
  if (std::optional<desktop::Key> k = desktop::KeyFromName(*name)) key = *k;
}

}  // namespace

bool UsesKeptSize(const Options& options, const HostSettings& settings) {
  // Half a size is no size: width and height must both be there.
  if (options.scale || !settings.width || !settings.height) return false;
  // A size kept before the file's scale was changed gives way to it.
  return !settings.sizeKeptAtScale || *settings.sizeKeptAtScale == FileScale(settings);
}

int FileScale(const HostSettings& settings) {
  return settings.scale.value_or(desktop::DesktopOptions{}.scale);
}

desktop::DesktopOptions DesktopOptionsFor(const Options& options, const HostSettings& settings) {
  desktop::DesktopOptions d;
  // --windowed beats both --fullscreen and the file; --sound does the same for mute below.
  d.fullscreen =
      !options.windowed && (options.fullscreen || settings.fullscreen.value_or(d.fullscreen));
  d.scale = options.scale.value_or(FileScale(settings));
  // The scale stays set beside the kept size.
  if (UsesKeptSize(options, settings)) {
    d.width = *settings.width;
    d.height = *settings.height;
  }
  d.integerScale = options.integerScale || settings.integerScale.value_or(d.integerScale);
  d.mute = !options.sound && (options.mute || settings.mute.value_or(d.mute));
  d.volume = settings.volume.value_or(d.volume);
  d.pauseWhenAway = !options.noPause && settings.pauseOnFocusLoss.value_or(d.pauseWhenAway);
  d.joystick = !options.noJoystick;
  SetKey(d.stickLeft, settings.stickLeft);
  SetKey(d.stickRight, settings.stickRight);
  SetKey(d.button1, settings.button1);
  SetKey(d.button2, settings.button2);
  return d;
}

std::string ScreenshotDirectory(const Environment& env, const std::string& dataDir) {
  const std::string pictures = PicturesDirectory(env);
  return pictures.empty() ? dataDir : pictures + "/rotorflug";
}

bool IsKeyName(const std::string& name) {
  return desktop::KeyFromName(name).has_value();
}

}  // namespace app
