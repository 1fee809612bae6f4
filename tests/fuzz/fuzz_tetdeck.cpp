// tetdeck's pass over arbitrary meshes: it ends with one of its endings and
// writes exactly one card line per converted line.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "convert.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::MemInput in(data + 1, size - 1);
  fuzz::MemOutput out;
  const tetdeck::Conversion c = tetdeck::convertMesh(in.get(), out.get(), data[0] - 128);
  const int status = tetdeck::statusOf(c.ending);
  if (status > 0 || status < -7 || status == -1 || status == -2) std::abort();
  const std::string deck = out.text();
  if (std::count(deck.begin(), deck.end(), '\n') != c.nodeCards + c.elementCards) std::abort();
  return 0;
}
