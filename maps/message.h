// Where a stage's lines go: straight to standard output, or kept in a text
// when they belong to a deck that may turn out not to be the one chosen.
#pragma once

#include <string>

namespace maps {

// printf(format, ...) when `log` is null, else the same text appended to *log.
void say(std::string* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace maps
