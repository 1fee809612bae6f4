/*
 * Fills x, y and z from the node block in one forward pass, with WantedNumbers naming the node
 * expected next and readLine judging each line against it.
 */
#include "deck.h"
#include "fixedrecord.h"
#include "hemisphere.h"
#include "node_list.h"
#include "loader_line.h"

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
    int number = 0;
    double values[3];
    const Line line = readLine(reader, fixedrecord::readNode, wanted.value(), number, values, 3,
                               "Error reading node values.\n");
    // Skipped nodes are not revisited. With nodeStart 10 and no list, a block ordered 11, 10, 12
    // stores only 10: 11 went by before it was wanted, and 12 is not 11.
    if (line == Line::Skip) continue;
    if (line == Line::End) break;
    if (line == Line::Failed) return false;
    x[stored] = values[0];
    y[stored] = values[1];
    z[stored] = values[2];
    ++stored;
    // Leaves before advance(), so a list is not asked for an entry after its last needed one.
    if (stored == numNodes) break;
    if (!wanted.advance()) return false;
  }

  std::printf(" Found %d nodes in k file\n", stored);
  if (stored >= numNodes) return true;
  std::printf(" Warning-Only found %d of %d nodes\n", stored, numNodes);
  return false;
}

}  // namespace domeflat
