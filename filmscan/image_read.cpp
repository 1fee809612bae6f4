// What the readers share: the size limits, the pixel buffer, the page
// refusal, telling the kinds apart by their first bytes and the turn into
// the picture as shown.
#include <cctype>
#include <cstring>
#include <string>
#include <new>

#include "frame.h"
#include "image.h"
#include "orientation.h"

namespace filmscan {

Status checkSize(std::uint64_t width, std::uint64_t height, const char* name) {
  const auto w = static_cast<unsigned long long>(width);
  const auto h = static_cast<unsigned long long>(height);
  // Both sides are at most kMaxSide in the product, which cannot overflow.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    std::printf("Image %s is %llu x %llu pixels, more than %llu a side or %llu in all: "
                "scan at a lower resolution or a smaller area\n",
                name, w, h, static_cast<unsigned long long>(kMaxSide),
                static_cast<unsigned long long>(kMaxPixels));
    return imageTooLarge;
  }
  if (width == 0 || height == 0) {
    std::printf("Image %s has no pixels (%llu x %llu): scan it again and save the whole scan\n",
                name, w, h);
    return unreadableImage;
  }
  return ok;
}

Status allocatePixels(Image& image, const char* name) {
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  try {
    image.value.resize(count);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for image %s of %d x %d pixels: crop it in the scanner\n", name,
                image.width, image.height);
    return imageTooLarge;
  }
  return ok;
}

bool tellsOfMemory(const char* message) {
  std::string m(message);
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m.find("invalid memory") != std::string::npos) return false;
  return m.find("memory") != std::string::npos || m.find("no space for") != std::string::npos ||
         m.find("allocat") != std::string::npos;
}

Status libraryOutOfMemory(const char* name, const char* library, const char* message) {
  std::printf("Not enough memory for decoding image %s (%s reports: %s): close other programs or "
              "crop it in the scanner\n",
              name, library, message);
  return imageTooLarge;
}

Status noSuchPage(const char* name, int page, int pages) {
  if (pages == 1)
    std::printf("Image %s holds 1 page, so there is no page %d: leave out -page\n", name, page);
  else
    std::printf("Image %s holds %d pages, so there is no page %d: give -page 1 to %d\n", name, pages,
                page, pages);
  return outsideImage;
}

namespace {

Status readKind(FILE* in, const char* name, Channel channel, Image& image, int page, int threads) {
  // Unbuffered, every read the libraries ask for is one read of the file and
  // its error reaches them: a buffered stream fills its buffer ahead while
  // seeking, and a failure there is passed over in silence.
  std::setvbuf(in, nullptr, _IONBF, 0);
  unsigned char head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  // Looked at before the rewind, which clears the stream's error flag.
  if (std::ferror(in) != 0) return static_cast<Status>(frame::failReading(name));
  std::rewind(in);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const bool png = got == sizeof head && std::memcmp(head, kPng, sizeof kPng) == 0;
  const bool jpeg = got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
  if ((png || jpeg) && page > 1) return noSuchPage(name, page, 1);
  if (png) return readPng(in, name, channel, image);
  if (jpeg) return readJpeg(in, name, channel, image);
  const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  if (got >= 4 && (little || big)) return readTiff(in, name, channel, image, page, threads);
  std::printf("File %s is neither a TIFF, a PNG nor a JPEG image: save the scan as TIFF, PNG or "
              "JPEG\n",
              name);
  return unreadableImage;
}

}  // namespace

Status readImage(FILE* in, const char* name, Channel channel, Image& image, int page, int threads) {
  const Status status = readKind(in, name, channel, image, page, threads);
  if (status != ok) return status;
  return applyOrientation(image, name);
}

}  // namespace filmscan
