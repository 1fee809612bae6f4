// The scanned image as filmscan uses it: one 8-bit value per pixel, rows from
// the top down, with what the file said about itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel.h"
#include "status.h"

namespace filmscan {

// Limits checked on the header, before any pixel buffer is allocated.
constexpr std::uint64_t kMaxSide = 30000;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// The resolution the file records. `unit` none: nothing recorded (or only
// an aspect ratio without a physical unit).
struct Resolution {
  enum Unit { none, inch, centimetre, metre } unit = none;
  double x = 0.0;  // pixels per unit along x
  double y = 0.0;  // pixels per unit along y
};

// An allocator that leaves new elements as they come, not zeroed: a
// reader's threads are the first to touch the pages of the image's values,
// side by side, where zeroing them all first would take one thread about
// as long as decoding them on eight. Every value is written by a reader
// that succeeds.
template <class T>
struct LeftAsAllocated : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftAsAllocated<U>;
  };
  LeftAsAllocated() = default;
  template <class U>
  LeftAsAllocated(const LeftAsAllocated<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Values = std::vector<std::uint8_t, LeftAsAllocated<std::uint8_t>>;

struct Image {
  int width = 0;
  int height = 0;
  const char* format = "";  // "TIFF", "PNG" or "JPEG"
  std::string kind;         // "grey", "grey with alpha", "RGB", "RGBA", "palette", ...
  int bits = 0;             // bits per sample as stored
  bool colour = false;      // the value was picked from colour samples
  Resolution resolution;
  // How the stored rows are to be shown (TIFF Orientation, EXIF
  // orientation): 1 as stored, 2 to 8 turned or mirrored, another value
  // one the file got wrong. readImage applies it, so that value, width and
  // height are the picture a viewer shows.
  int orientation = 1;
  int page = 1;   // the page read, of
  int pages = 1;  // the pages the file holds (a multi-page TIFF)
  Values value;                     // width * height, row 0 the top row
  ValueRange range;                 // of value, gathered by the reader as it converts
};

// Refuses a header size before its pixels are allocated: prints one line
// and returns imageTooLarge for a side above kMaxSide or more than
// kMaxPixels in all, else unreadableImage for a side of 0; ok otherwise.
Status checkSize(std::uint64_t width, std::uint64_t height, const char* name);

// Sizes image.value for the image's pixels; a failed allocation prints
// "Not enough memory ..." and returns imageTooLarge.
Status allocatePixels(Image& image, const char* name);

// True when a library's error message says that it could not get memory
// (libtiff's "No space for ...", "Failed to allocate ...", libpng's "Out
// of memory", "Insufficient memory ..."), which is no damage of the file.
bool tellsOfMemory(const char* message);

// The line of a library that ran out of memory decoding `name`: "Not
// enough memory for decoding image NAME (LIBRARY reports: MESSAGE): ..."
// and imageTooLarge.
Status libraryOutOfMemory(const char* name, const char* library, const char* message);

// Refuses a page beyond the file's `pages`: prints one line and returns
// outsideImage.
Status noSuchPage(const char* name, int page, int pages);

// Reads page `page` (from 1) of a TIFF, or a PNG or JPEG (one page each),
// from `in` (at its start), taking each pixel's value through `channel`
// (see convertRow), and turns it as its orientation says. The kind is told
// by the file's first bytes, not its name. A failure prints one line naming
// `name` and the library's reason and returns its status; the libraries'
// warnings are dropped (libjpeg's, which mean damaged data, fail the
// read). A read error of the stream (no end of the file) prints "Failure
// reading file %s\n" through the frame and gives readFailure, also when
// libtiff got past it. `in` (on which nothing was done yet: it is made
// unbuffered) stays open and owned by the caller.
// A TIFF of several strips or tiles is decoded on up to `threads`
// threads, one libtiff handle each, with the same values for any count.
Status readImage(FILE* in, const char* name, Channel channel, Image& image, int page = 1,
                 int threads = 1);
// The readers, each leaving the rows as stored and image.orientation set.
Status readTiff(FILE* in, const char* name, Channel channel, Image& image, int page, int threads);
Status readPng(FILE* in, const char* name, Channel channel, Image& image);
Status readJpeg(FILE* in, const char* name, Channel channel, Image& image);

}  // namespace filmscan
