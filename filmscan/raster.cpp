#include "raster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "frame.h"

namespace filmscan {

bool insideImage(const Rect& r, int width, int height) {
  return r.w >= 1 && r.h >= 1 && r.x >= 0 && r.y >= 0 &&
         static_cast<long long>(r.x) + r.w <= width && static_cast<long long>(r.y) + r.h <= height;
}

void invertValues(Image& image) {
  for (std::uint8_t& v : image.value) v = static_cast<std::uint8_t>(255 - v);
}

std::vector<std::uint8_t> cropBytes(const Image& image, const Rect& r) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
  for (int row = r.y; row < r.y + r.h; ++row) {
    const auto* first = image.value.data() +
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(r.x);
    bytes.insert(bytes.end(), first, first + r.w);
  }
  return bytes;
}

std::string rawNameFor(const std::string& input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= base) return input + ".raw";
  return input.substr(0, dot) + ".raw";
}

namespace {

Status openFailed(const std::string& path) {
  std::printf("Failure opening file %s\n", path.c_str());
  return openFailure;
}

Status writeFailed(const std::string& path) {
  std::printf("Failure writing file %s: check the space left on its disk and run again\n",
              path.c_str());
  return writeFailure;
}

bool writeAll(FILE* out, const std::vector<std::uint8_t>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && frame::flushedOk(out);
}

// Not a regular file: /dev/null, a pipe, a terminal. Renaming over it would
// replace the device, so it is written as it stands.
Status writeDirect(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return openFailed(path);
  const bool written = writeAll(out, bytes);
  if (std::fclose(out) != 0 || !written) return writeFailed(path);
  return ok;
}

}  // namespace

Status writeRaw(const std::string& path, const char* input, const std::vector<std::uint8_t>& bytes) {
  struct stat target {};
  const bool exists = stat(path.c_str(), &target) == 0;
  struct stat source {};
  if (exists && stat(input, &source) == 0 && S_ISREG(target.st_mode) &&
      source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
    std::printf("Output file %s is the same file as the input %s: name another with -o\n",
                path.c_str(), input);
    return openFailed(path);
  }
  if (exists && S_ISDIR(target.st_mode)) {
    std::printf("Output %s is a folder: name a file with -o\n", path.c_str());
    return openFailed(path);
  }
  if (exists && !S_ISREG(target.st_mode)) return writeDirect(path, bytes);

  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    std::printf("Cannot create a file beside %s: check that its folder exists and is writable\n",
                path.c_str());
    return openFailed(path);
  }
  // mkstemp makes the file private; the raw gets the mode a new file gets,
  // or keeps the mode of the file it replaces.
  mode_t mode = 0;
  if (exists) {
    mode = target.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return openFailed(path);
  }
  const bool written = writeAll(out, bytes);
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return writeFailed(path);
  }
  return ok;
}

}  // namespace filmscan
