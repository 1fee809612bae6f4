// skinmax's scan over arbitrary decks: it ends, with a node number or one
// of its failure codes.
#include <cstdlib>

#include "fuzz_support.h"
#include "scan_shells.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::MemInput deck(data + 1, size - 1);
  const int result = skinmax::scanShells(deck.get(), (data[0] & 1) != 0);
  if (result < -7 || result == -2 || result == -1) std::abort();
  return 0;
}
