/*
 * Prints a formatted line, or appends it to a string by way of a stack buffer, formatting a second
 * time only when the text is too long for that.
 */
#include "message.h"

#include <cstdarg>
#include <cstdio>

namespace maps {

void say(std::string* log, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (log == nullptr) {
    std::vprintf(format, args);
    va_end(args);
    return;
  }
  std::va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs this copy.
  va_copy(again, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length excludes the terminating null: 255 characters fit, 256 do not.
  if (static_cast<std::size_t>(length) < sizeof small) {
    log->append(small, static_cast<std::size_t>(length));
  } else {
    const std::size_t at = log->size();
    // One byte more for the null vsnprintf writes, cut off again below.
    log->resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(log->data() + at, static_cast<std::size_t>(length) + 1, format, again);
    log->resize(at + static_cast<std::size_t>(length));
  }
  va_end(again);
}

}  // namespace maps
