/*
 * Fills pressure in one forward pass over the result block, the way loadNodes fills the
 * coordinates. Entry i belongs to node i purely by position, so pressureStart and the list must
 * name the results in the order in which the nodes were stored.
 */
#include <cmath>

#include "deck.h"
#include "fixedrecord.h"
#include "hemisphere.h"
#include "node_list.h"
#include "loader_line.h"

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
    // End of file fails at once, while a keyword line leaves the loop and reaches the count check
    // below.
    if (!reader.next()) {
      std::printf("Couldn't read pressure for node # %d\n", stored);
      return false;
    }
    int number = 0;
    double value = 0.0;
    // The lambda captures nothing, so it converts to the plain function pointer ColumnReader; it
    // passes the single value on through the pointer.
    const Line line = readLine(
        reader, [](const char* text, int& n, double* v) { return fixedrecord::readResult(text, n, *v); },
        wanted.value(), number, &value, 1, "Error reading pressure value.\n");
    if (line == Line::Skip) continue;
    if (line == Line::End) break;
    if (line == Line::Failed) return false;
    // The floor below lets NaN through and would write "nan" into the deck.
    if (!std::isfinite(value)) {
      std::printf("Pressure of node %d is not a finite number\n", number);
      return false;
    }
    // Zero and negative results are raised too: -2.5 is stored as 0.000001.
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
