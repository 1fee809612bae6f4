// Larger stdio buffers for the streams the programs open: fewer read and
// write calls on large decks. glibc takes its own buffer size (the file
// system's block, often 4 KiB) when setvbuf is given no buffer, so the
// buffer is the program's own.
#pragma once

#include <cstddef>
#include <cstdio>

namespace frame {

constexpr std::size_t kStreamBufferSize = 64 * 1024;

// Gives the newly opened `stream` a fully buffered kStreamBufferSize buffer
// (before any read or write on it). The buffer outlives the stream: it is
// kept until the process ends, and handed again to a later stream that
// glibc places at the same address (the earlier one must have been closed).
// Returns false, leaving the stream as it was, when no buffer could be had.
bool giveStreamBuffer(FILE* stream);

}  // namespace frame
