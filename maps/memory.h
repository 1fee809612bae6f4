// Running out of memory as a stage's result.
#pragma once

#include <cstdio>
#include <new>

#include "status.h"

namespace maps {

// Runs one stage of a run whose memory grows with its input. A std::bad_alloc
// from it (a vector that could not grow, a library's buffer or plan that came
// back null, see the stages) ends the stage with one line, "Not enough memory
// for " and what `say` prints, and notEnoughMemory, as the stage's own status.
template <class Stage, class Say>
auto guarded(Stage&& stage, Say&& say) -> decltype(stage()) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    std::fputs("Not enough memory for ", stdout);
    say();
    std::fputs("\n", stdout);
    return static_cast<decltype(stage())>(notEnoughMemory);
  }
}

}  // namespace maps
