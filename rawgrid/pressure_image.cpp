#include "pressure_image.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <new>

#include "frame.h"

bool gridFits(int xres, int yres, int nodeStart) {
  if (xres < 0 || yres < 0) return false;
  const std::int64_t pixels = static_cast<std::int64_t>(xres) * yres;
  return pixels <= INT_MAX && nodeStart + pixels <= INT_MAX;
}

PressureImage::PressureImage(double slope, double intercept, int xres, int yres)
    : slope_(slope), intercept_(intercept), xres_(xres), yres_(yres), numPixels_(0) {
  if (!gridFits(xres, yres, 0)) return;
  const int pixels = xres * yres;
  pressure_.reset(new (std::nothrow) double[static_cast<std::size_t>(pixels)]);
  if (pressure_) numPixels_ = pixels;
}

PressureImage::~PressureImage() {
  slope_ = 0.0;
  intercept_ = 0.0;
  xres_ = 0;
  yres_ = 0;
  numPixels_ = 0;
  pressure_.reset();
}

bool PressureImage::readRaw(const char* path) {
  readFailed_ = false;
  std::FILE* in = std::fopen(path, "rb");
  // A directory opens but holds no image: it fails as a file that cannot be
  // opened, not as one whose reading failed.
  struct stat st {};
  if (in != nullptr && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    in = nullptr;
  }
  // An image that did not exist when the run began and was then created by
  // -o is the run's own output, not an image.
  if (in != nullptr && frame::isOutput(in)) {
    std::fclose(in);
    in = nullptr;
  }
  if (in == nullptr) {
    std::printf(" failed to read raw input file ... exiting\n");
    return false;
  }
  const auto count = static_cast<std::size_t>(numPixels_);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[count]);
  if (!bytes) {
    std::fclose(in);
    std::printf(" Not enough memory to read %d image bytes\n", numPixels_);
    return false;
  }
  const std::size_t got = std::fread(bytes.get(), 1, count, in);
  // A short read that is not the end of the file is a read error (a
  // failing disk): its bytes are not the film's.
  readFailed_ = got < count && std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed_) {
    std::printf(" failed to read raw input file ... exiting\n");
    return false;
  }
  const int found = static_cast<int>(got);
  std::printf(" Found %d values in image file.\n", found);
  if (got < count) {
    std::printf(" Warning-image file holds %d of %d values; the missing pixels are taken as 255\n",
                found, numPixels_);
    for (std::size_t k = got; k < count; ++k) bytes[k] = 255;
  }

  std::size_t k = 0;
  for (int i = yres_ - 1; i >= 0; --i) {
    const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(xres_);
    for (int j = 0; j < xres_; ++j) {
      pressure_[k++] = pressureOf(bytes[row + static_cast<std::size_t>(j)]);
    }
  }
  return true;
}
