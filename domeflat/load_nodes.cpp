#include "deck.h"
#include "hemisphere.h"
#include "node_list.h"
#include "numparse.h"

namespace domeflat {

bool Hemisphere::loadNodes(FILE* fk, FILE* fnn) {
  int stored = 0;
  WantedNumbers wanted(fnn, nodeStart);
  if (wanted.refused()) return false;

  deck::LineReader reader(fk);
  if (!deck::findBlock(reader, "*NODE", "Failed to read first line of fk (.k) file\n",
                       "Reached end of fk (.k) file before finding nodes\n"))
    return false;

  // The arrays hold numNodes entries: the scan ends once they are full.
  while (stored < numNodes && reader.next()) {
    if (reader.isComment()) continue;
    if (reader.isKeyword()) break;
    // One scan of the line: the number, then (for a wanted node) the
    // coordinates after it, as "%d" and then "%*d%lf%lf%lf" read them.
    numparse::Scanner scan(reader.text());
    int number = 0;
    if (!scan.readInt(number)) {
      std::printf("Error reading node number.\n");
      return false;
    }
    if (number != wanted.value()) continue;
    double values[3];
    if (!scan.readReal(values[0]) || !scan.readReal(values[1]) || !scan.readReal(values[2])) {
      std::printf("Error reading node values.\n");
      return false;
    }
    x[stored] = values[0];
    y[stored] = values[1];
    z[stored] = values[2];
    ++stored;
    if (stored == numNodes) break;
    if (!wanted.advance()) return false;
  }

  std::printf(" Found %d nodes in k file\n", stored);
  if (stored >= numNodes) return true;
  std::printf(" Warning-Only found %d of %d nodes\n", stored, numNodes);
  return false;
}

}  // namespace domeflat
