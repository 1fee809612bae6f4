// From the image's values to the raw file that rawgrid reads: the part
// kept, the values turned over, and the file written whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "status.h"

namespace filmscan {

// A rectangle of pixels counted from the image's top-left corner.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// True when `r` (w and h at least 1) lies inside a width x height image.
bool insideImage(const Rect& r, int width, int height);

// Replaces every value v by 255 - v, and the image's range with them.
void invertValues(Image& image);

// The range of `count` bytes from `first`, and of the rows of `r` of the
// image's values (insideImage(r, ...)).
ValueRange rangeOf(const std::uint8_t* first, std::size_t count);
ValueRange rangeOf(const Image& image, const Rect& r);

// The bytes of `r` row by row from its top row down, as rawgrid reads them.
// Precondition: insideImage(r, image.width, image.height).
std::vector<std::uint8_t> cropBytes(const Image& image, const Rect& r);

// The default raw name: `input` with its extension (the part behind the
// last '.' after the last '/') replaced by ".raw", or ".raw" appended.
std::string rawNameFor(const std::string& input);

// Writes `bytes` to `path` through frame::OutputSet, so that the file is
// either the whole new raw or what it was before (a device or pipe is
// written in place). Refuses a folder and one of the program's inputs by
// any path. Prints why it failed and returns openFailure or
// writeFailure.
Status writeRaw(const std::string& path, const std::vector<std::uint8_t>& bytes);

// One file of a run: its option, its path and what writes it (false when
// the bytes did not all go out).
struct Output {
  const char* option;
  std::string path;
  std::function<bool(FILE*)> write;
};
// The most bytes one write hands to the stream: large enough that the
// system calls cost nothing beside the bytes, small enough to stay in the
// caches.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;

// The output `option` that writes `bytes` to `path` as they are; `bytes`
// must outlive the write.
Output bytesOutput(const char* option, std::string path, const std::vector<std::uint8_t>& bytes);
// The output `option` that writes the rows of `kept` of the image's values
// (from the top down, as cropBytes gives them) straight from the image, in
// writes of up to kWriteBytes; `image` must outlive the write.
Output rowsOutput(const char* option, std::string path, const Image& image, const Rect& kept);

// The files of a run written as one frame::OutputSet, all or none: writeRaw
// for several outputs, which also refuses two that name one file with the
// set's own line.
Status writeOutputs(const std::vector<Output>& outputs);

}  // namespace filmscan
