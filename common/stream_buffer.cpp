#include "stream_buffer.h"

#include <memory>
#include <new>
#include <vector>

namespace frame {
namespace {

struct Held {
  FILE* stream;
  std::unique_ptr<char[]> buffer;
};

// Never destroyed: exit() flushes the streams still open after the static
// destructors have run, so their buffers must stay.
std::vector<Held>& held() {
  static auto* all = new std::vector<Held>;
  return *all;
}

}  // namespace

bool giveStreamBuffer(FILE* stream) {
  std::vector<Held>& all = held();
  char* buffer = nullptr;
  for (Held& h : all) {
    if (h.stream == stream) buffer = h.buffer.get();  // its stream was closed: a live one has another address
  }
  if (buffer == nullptr) {
    std::unique_ptr<char[]> fresh(new (std::nothrow) char[kStreamBufferSize]);
    if (!fresh) return false;
    try {
      all.push_back({stream, std::move(fresh)});
    } catch (const std::bad_alloc&) {
      return false;
    }
    buffer = all.back().buffer.get();
  }
  return std::setvbuf(stream, buffer, _IOFBF, kStreamBufferSize) == 0;
}

}  // namespace frame
