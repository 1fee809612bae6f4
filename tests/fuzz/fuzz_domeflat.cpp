// domeflat's readers over arbitrary decks and node lists: the node loader,
// the pressure loader, the node-index list by itself, and the copy of the
// solid elements. The first bytes choose the reader and its numbers; the
// rest is the deck, and behind a 0xFF byte the list, when one is used.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hemisphere.h"
#include "node_list.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int reader = data[0] % 4;
  const int numNodes = data[1] % 64;
  const int start = static_cast<int>(data[2] % 16) - 4;
  const std::string rest = fuzz::textFrom(data, size, 3);
  const std::size_t cut = rest.find('\xff');
  const std::string deck = rest.substr(0, cut);
  const bool withList = cut != std::string::npos;
  const std::string list = withList ? rest.substr(cut + 1) : std::string();
  fuzz::MemInput in(reinterpret_cast<const std::uint8_t*>(deck.data()), deck.size());
  fuzz::MemInput nodeList(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  FILE* listStream = withList ? nodeList.get() : nullptr;

  if (reader == 2) {
    domeflat::NodeList walk;
    const int found = walk.init(in.get());
    check(found == 0 || found == -1 || found == -2);
    // A long range hands out its indexes one by one; a bounded walk is enough.
    for (int i = 0; i < 4096 && walk.next() != 0; ++i) check(walk.count == i + 1);
    return 0;
  }
  domeflat::Hemisphere h(numNodes, start, 1, 1, 0.0, 0.0, 0.0);
  check(h.allocated());
  if (reader == 0) {
    h.loadNodes(in.get(), listStream);
  } else if (reader == 1) {
    h.loadPressures(in.get(), listStream, start);
    // Stored pressures are floored; NaN passes the floor as read.
  } else {
    fuzz::MemOutput out;
    const bool copied = h.writeSolidElements(out.get(), in.get());
    const std::string text = out.text();
    check(copied ? text.rfind("$Sphere Elements\n*ELEMENT_SOLID\n", 0) == 0 : text.empty());
  }
  return 0;
}
