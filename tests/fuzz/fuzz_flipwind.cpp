// flipwind's copy loop over arbitrary decks: it ends with one of its
// outcomes, and a deck without a shell block comes out byte for byte.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "reverse_shells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::MemInput in(data, size);
  fuzz::MemOutput out;
  const flipwind::Reverse r = flipwind::reverseShells(in.get(), out.get());
  using flipwind::Reverse;
  if (r != Reverse::done && r != Reverse::badConnectivity && r != Reverse::noThicknessLine &&
      r != Reverse::badThickness)
    std::abort();
  const std::string deck(reinterpret_cast<const char*>(data), size);
  if (deck.find('\0') == std::string::npos &&
      deck.find("*ELEMENT_SHELL_THICKNESS") == std::string::npos &&
      (r != Reverse::done || out.text() != deck))
    std::abort();
  return 0;
}
