// F12's picture file: named by the date and time, never over another file,
// the picture's colours as the screen showed them.
#include "hosts/desktop/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace desktop {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own under the temp directory, named after the test and the
// process id, so that two runs at the same time don't delete or number past each other's files.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("screenshot_") + info->name() + "_" + std::to_string(getpid()));
    // Process ids come round again, so a failed run's directory may still be here under this name;
    // its pictures would shift the numbering.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // After a failure the files stay, to be looked at.
    if (!HasFailure()) fs::remove_all(dir_);
  }
  static void Touch(const fs::path& path, const std::string& text = "") {
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir_;
};

// std::tm counts years from 1900 and months from 0, so 2027 and January go in as 127 and 0. The
// weekday and day of the year stay 0, as nothing here normalises the time.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST_F(ScreenshotTest, NamedByTheTimeAndNumberedPastFilesThereAlready) {
  const std::tm when = At(2027, 1, 3, 21, 5, 9);
  struct Case {
    const char* what;
    std::vector<std::string> there;
    std::string want;
  } cases[] = {
      {"none there yet", {}, "rotorflug_2027-01-03_21-05-09.png"},
      {"another second's",
       {"rotorflug_2027-01-03_21-05-08.png"},
       "rotorflug_2027-01-03_21-05-09.png"},
      {"the same second's",
       {"rotorflug_2027-01-03_21-05-09.png"},
       "rotorflug_2027-01-03_21-05-09_2.png"},
      {"three of the same second",
       {"rotorflug_2027-01-03_21-05-09.png", "rotorflug_2027-01-03_21-05-09_2.png",
        "rotorflug_2027-01-03_21-05-09_3.png"},
       "rotorflug_2027-01-03_21-05-09_4.png"},
      {"a directory of the name",
       {"rotorflug_2027-01-03_21-05-09.png/"},
       "rotorflug_2027-01-03_21-05-09_2.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so it is emptied before each; a name left by the case before
    // would push the number up.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& name : c.there) {
      // A trailing slash in the table asks for a directory instead of a file: it takes the name
      // just as a file does.
      if (name.back() == '/') {
        fs::create_directories(dir_ / name);
      } else {
        Touch(dir_ / name);
      }
    }
    EXPECT_EQ(ScreenshotPath(dir_, when), dir_ / c.want);
  }
}

TEST_F(ScreenshotTest, SavesTheScreensColoursInADirectoryMadeForIt) {
  std::vector<std::uint32_t> pixels(320 * 200, 0x000000);
  // The marked pixels are the first, the last and 321, the second of the second row, which shows a
  // wrong row length. 0x123456 differs in each channel, so swapped channels show too.
  pixels[0] = 0x123456;
  pixels[320 * 200 - 1] = 0xFFAA01;
  pixels[321] = 0x00FF00;
  // Two levels deep, and SetUp made neither.
  const fs::path dir = dir_ / "Bilder" / "Rotorflug";
  std::string error;
  std::optional<std::string> path = SaveScreenshot(pixels, dir.string(), std::time(nullptr), error);
  ASSERT_TRUE(path) << error;
  EXPECT_EQ(fs::path(*path).parent_path(), dir);
  EXPECT_EQ(fs::path(*path).filename().string().rfind("rotorflug_", 0), 0u) << *path;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path->c_str()));
  ASSERT_EQ(image.width, 320u);
  ASSERT_EQ(image.height, 200u);
  // The format must be set before PNG_IMAGE_SIZE, which counts from it: three bytes a pixel,
  // 192000 in all.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  for (std::size_t i :
       {std::size_t{0}, std::size_t{321}, std::size_t{320 * 200 - 1}, std::size_t{5}}) {
    const std::uint32_t got =
        std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    EXPECT_EQ(got, pixels[i]) << "pixel " << i;
  }

  // A second at once goes beside it.
  std::optional<std::string> again =
      SaveScreenshot(pixels, dir.string(), std::time(nullptr), error);
  ASSERT_TRUE(again) << error;
  // Only a different name is asked for, since the clock may have moved on a second between the two
  // calls.
  EXPECT_NE(*again, *path);
}

// Where the directory cannot be (a file of the player's has its name), the
// picture is not saved, the reason is said, and the file stays as it was.
TEST_F(ScreenshotTest, ADirectoryThatCannotBeMadeIsSaidAndHarmsNothing) {
  const fs::path file = dir_ / "Bilder";
  Touch(file, "the player's own");
  std::string error;
  std::optional<std::string> path = SaveScreenshot(std::vector<std::uint32_t>(320 * 200, 0),
                                                   file.string(), std::time(nullptr), error);
  EXPECT_FALSE(path);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "the player's own");
}

}  // namespace
}  // namespace desktop
