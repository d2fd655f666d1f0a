/*
 * Writes and reads image files through libpng's simplified API, and writes PGM by hand. The
 * writers first check that the pixels cover width × height, then open the file, write, and flush
 * before reporting success. Failures go through Fail, which fills in the message if one is wanted
 * and returns false. The file handle closes itself on every path, but a failed write can leave a
 * partial file behind.
 */
#include "platform/script/png_write.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kesp {

namespace {

// unique_ptr skips the closer for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
              std::string* error) {
  // The cast comes first so that the product is computed in size_t rather than overflowing int. A
  // longer buffer is accepted and its tail ignored.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
    return Fail(error, "image data does not match its size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The simplified API writes to a FILE* we own, so a failure leaves no handle open.
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return Fail(error, path + ": " + std::strerror(errno));
  if (!png_image_write_to_stdio(&image, f.get(), 0, rgb.data(), width * 3, nullptr)) {
    std::string message = path + ": " + image.message;
    png_image_free(&image);
    return Fail(error, message);
  }
  // Buffered bytes may fail only when they reach the disk; flushing here catches that, since the
  // closer drops the result of fclose.
  if (std::fflush(f.get()) != 0) return Fail(error, path + ": " + std::strerror(errno));
  return true;
}

bool WriteIndexedPng(const std::string& path, int width, int height, std::span<const uint8_t> colours,
                     std::span<const std::array<uint8_t, 3>, 16> rgbOfColour, std::string* error) {
  if (width <= 0 || height <= 0 || colours.size() < static_cast<size_t>(width) * height) {
    return Fail(error, "image data does not match its size");
  }
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> indexes(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(count));
  // An index past 15 would point outside the 16-entry colormap, so 0x1F is written as colour 15.
  for (uint8_t& b : indexes) b &= 15;
  std::array<uint8_t, 16 * 3> colormap;
  for (size_t i = 0; i < 16; ++i) {
    for (size_t k = 0; k < 3; ++k) colormap[i * 3 + k] = rgbOfColour[i][k];
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  // One byte per pixel in; with 16 colormap entries libpng writes a palette
  // image of bit depth 4, two pixels a byte.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return Fail(error, path + ": " + std::strerror(errno));
  // The row stride is `width`, one byte per pixel; the packing to 4 bits happens inside libpng.
  if (!png_image_write_to_stdio(&image, f.get(), 0, indexes.data(), width, colormap.data())) {
    std::string message = path + ": " + image.message;
    png_image_free(&image);
    return Fail(error, message);
  }
  if (std::fflush(f.get()) != 0) return Fail(error, path + ": " + std::strerror(errno));
  return true;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
             std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::string message = path + ": " + image.message;
    png_image_free(&image);
    return Fail(error, message);
  }
  image.format = PNG_FORMAT_RGB;
  // The size depends on image.format, so the format has to be set first: 640 × 480 in RGB takes
  // 921600 bytes.
  std::vector<uint8_t> data(PNG_IMAGE_SIZE(image));
  // With no background given, transparent pixels are blended onto the buffer's contents, which are
  // zero, hence black.
  if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) {
    std::string message = path + ": " + image.message;
    png_image_free(&image);
    return Fail(error, message);
  }
  // The caller's variables are touched only from here on, so a failed read leaves them as they
  // were.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb = std::move(data);
  return true;
}

bool WritePgm(const std::string& path, int width, int height, std::span<const uint8_t> colours,
              std::string* error) {
  if (width <= 0 || height <= 0 || colours.size() < static_cast<size_t>(width) * height) {
    return Fail(error, "image data does not match its size");
  }
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return Fail(error, path + ": " + std::strerror(errno));
  std::fprintf(f.get(), "P5\n%d %d\n15\n", width, height);
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> bytes(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(count));
  for (uint8_t& b : bytes) b &= 15;
  // A short fwrite skips the flush; either failure reports errno.
  if (std::fwrite(bytes.data(), 1, count, f.get()) != count || std::fflush(f.get()) != 0) {
    return Fail(error, path + ": " + std::strerror(errno));
  }
  return true;
}

}  // namespace kesp
