// Writing a picture as an 8-bit RGB PNG file.
#pragma once

#include <cstddef>
#include <cstdio>

#include "render.h"

namespace maps {

// Writes `picture` to the open stream `out` (opened "wb"), its pixels
// compressed on `threads` threads: the rows are cut into bands of a fixed
// number of rows (kPngBandBytes of pixels or one row), each band deflated
// by itself, and the pieces joined into the file's one stream, so the file
// has the same bytes for any thread count. Returns false when the library
// refused or a write failed; the caller still checks the stream with
// frame::flushedOk, since buffered writes fail late. When the library (or
// the bands) could not get their memory it throws std::bad_alloc, as a
// vector that cannot grow does, for the stage's maps::guarded.
bool writePng(FILE* out, const Picture& picture, int threads = 1);

// The bytes of pixels (with the rows' filter bytes) a band holds at most,
// unless one row is longer: large enough that a band's fresh start costs
// little in size, small enough to share a picture of a few megabytes well.
constexpr std::size_t kPngBandBytes = 256 << 10;

}  // namespace maps
