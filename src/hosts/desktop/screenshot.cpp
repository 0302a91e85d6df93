/*
 * Turns XRGB pixels into the RGB bytes the PNG writer takes and saves them under the first free
 * name made from the local time.
 */
#include "screenshot.h"

#include "hosts/outputs/png_writer.h"

namespace desktop {

namespace fs = std::filesystem;

fs::path ScreenshotPath(const fs::path& dir, const std::tm& local) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  fs::path path = dir / ("rotorflug_" + std::string(stamp) + ".png");
  std::error_code ec;
  // A second picture in the same second finds the plain name taken and gets _2, the next _3. An
  // error from exists() reads as "not there", so it ends the loop.
  for (int n = 2; fs::exists(path, ec); ++n) {
    path = dir / ("rotorflug_" + std::string(stamp) + "_" + std::to_string(n) + ".png");
  }
  return path;
}

std::optional<std::string> SaveScreenshot(const std::vector<std::uint32_t>& pixels,
                                          const std::string& dir, std::time_t now,
                                          std::string& error) {
  platform::Picture rgb{};
  // Stops at the shorter of the two, so pixels that are missing stay zero. 0x00112233 gives the
  // bytes 11, 22, 33; the top byte is dropped.
  for (std::size_t i = 0; i < pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  std::error_code ec;
  // The result is not looked at: without the directory, the write below fails and gives the
  // reason.
  fs::create_directories(dir, ec);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string path = ScreenshotPath(dir, local).string();
  if (!outputs::WritePng(path, rgb, error)) return std::nullopt;
  return path;
}

}  // namespace desktop
