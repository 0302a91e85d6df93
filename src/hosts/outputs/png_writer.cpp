/*
 * Writes a picture through libpng into a stdio file. WritePng owns the file and the reason's
 * string, Encode the libpng structs. An error inside libpng does not return: OnPngError stores its
 * text through the error pointer given at creation, then jumps to the setjmp in Encode, which
 * frees the structs and returns false.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "hosts/common/printable.h"

namespace outputs {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that its error handler never returns to it.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart from WritePng so that no object with a destructor lives across setjmp.
bool Encode(std::FILE* f, const platform::Picture& picture, std::string& error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // Set before the first write, since an error in any call below lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, platform::kScreenWidth, platform::kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    png_write_row(png, picture.data() + static_cast<std::size_t>(y) * platform::kScreenWidth * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const platform::Picture& picture, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = hosts::CannotWrite(path, errno);
    return false;
  }
  std::string why;
  bool ok = Encode(f, picture, why);
  // Buffered bytes may reach the disk only now, so a full disk can first show here. Testing `ok`
  // keeps an earlier reason from being overwritten.
  if (std::fflush(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  // Closes the file even after a failure, as the call stands before the test of `ok`.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) error = hosts::CannotWrite(path, why);
  return ok;
}

}  // namespace outputs
