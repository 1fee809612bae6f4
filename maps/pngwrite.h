// Writing a picture as an 8-bit RGB PNG file.
#pragma once

#include <cstdio>

#include "render.h"

namespace maps {

// Writes `picture` to the open stream `out` (opened "wb"). Returns false
// when the library refused or a write failed; the caller still checks the
// stream with frame::flushedOk, since buffered writes fail late. When the
// library could not get its memory it throws std::bad_alloc, as a vector
// that cannot grow does, for the stage's maps::guarded.
bool writePng(FILE* out, const Picture& picture);

}  // namespace maps
