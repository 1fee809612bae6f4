#include <cmath>

#include "deck.h"
#include "hemisphere.h"
#include "node_list.h"
#include "numparse.h"

namespace domeflat {

bool Hemisphere::loadPressures(FILE* fp, FILE* fpn, int pressureStart) {
  WantedNumbers wanted(fpn, pressureStart);
  if (wanted.refused()) return false;

  deck::LineReader reader(fp);
  if (!deck::findBlock(reader, "*NODAL_RESULTS", "Failed to read first line of fin (pressure) file\n",
                       "Reached end of fp (pressure) file before finding pressures\n"))
    return false;

  int stored = 0;
  while (stored < numNodes) {
    if (!reader.next()) {
      std::printf("Couldn't read pressure for node # %d\n", stored);
      return false;
    }
    if (reader.isComment()) continue;
    if (reader.isKeyword()) break;
    // One scan of the line, as "%d" and then "%*d%lf" read it.
    numparse::Scanner scan(reader.text());
    int number = 0;
    if (!scan.readInt(number)) {
      std::printf("Error reading node number.\n");
      return false;
    }
    if (number != wanted.value()) continue;
    double value = 0.0;
    if (!scan.readReal(value)) {
      std::printf("Error reading pressure value.\n");
      return false;
    }
    // The floor below lets NaN through and would write "nan" into the deck.
    if (!std::isfinite(value)) {
      std::printf("Pressure of node %d is not a finite number\n", number);
      return false;
    }
    if (value <= 0.000001) value = 0.000001;
    pressure[stored] = value;
    ++stored;
    if (stored == numNodes) break;
    if (!wanted.advance()) return false;
  }

  std::printf(" Found pressures for %d nodes.\n", stored);
  if (stored == numNodes) return true;
  std::printf("Failed to find all %d pressures\n", numNodes);
  return false;
}

}  // namespace domeflat
