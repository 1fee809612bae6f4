/*
 * Appends parts of the model to a deck the caller has opened: its nodes, the solid elements copied
 * from another deck, or the circle. writeOutput picks the writer from the option number and adds a
 * failure line when that writer returns false. The two writers defined here test no single write;
 * they ask frame::flushedOk once at the end, so a write error shows up in their result.
 */
#include "deck.h"
#include "frame.h"
#include "hemisphere.h"

namespace domeflat {

bool Hemisphere::writeNodes(FILE* out) const {
  deck::writeText(out, "$Sphere Nodes\n");
  deck::writeText(out, "*NODE\n");
  // Written numbers are array positions plus one, whatever nodeStart was: with nodeStart 1000, the
  // first node is still written as 1.
  for (int i = 0; i < numNodes; ++i) deck::writeNode(out, i + 1, x[i], y[i], z[i]);
  int toPrint = 0;
  std::printf("\nWould you like to print the center node in addition? (yes=1 no=0)\n");
  // The prompt has no guarantee of leaving the stdout buffer before scanf blocks, so it is flushed
  // first.
  std::fflush(stdout);
  // An answer that cannot be read leaves 0: no centre node.
  if (std::scanf("%d", &toPrint) != 1) toPrint = 0;
  // The centre takes the first number after the nodes, 501 for 500 nodes, so it collides with none
  // of them.
  if (toPrint == 1) deck::writeNode(out, numNodes + 1, originX, originY, originZ);
  return frame::flushedOk(out);
}

bool Hemisphere::writeSolidElements(FILE* out, FILE* fe) const {
  deck::LineReader reader(fe);
  if (!deck::findBlock(reader, "*ELEMENT_SOLID", "Failed to read first line of element file (fe.k)\n",
                       "Reached end of element file before finding *ELEMENT_SOLID\n"))
    return false;
  deck::writeText(out, "$Sphere Elements\n");
  deck::writeText(out, "*ELEMENT_SOLID\n");
  int copied = 0;
  while (reader.next()) {
    if (reader.isComment()) continue;
    if (reader.isKeyword()) break;
    // Lines go out as read, so node numbers inside them stay those of fe.
    deck::writeText(out, reader.text());
    ++copied;
  }
  // A copy that did not reach the file is not reported as printed.
  if (!frame::flushedOk(out)) return false;
  std::printf(" Printed %d elements for sphere\n", copied);
  return true;
}

bool Hemisphere::writeOutput(FILE* out, FILE* fe, int xres, int yres, int option) const {
  switch (option) {
    case 1:
      std::printf(" Printing Nodes with current coordinates (appending)...\n");
      if (writeNodes(out)) return true;
      std::printf(" Failed to print sphere nodes\n");
      return false;
    case 2:
      std::printf(" Printing Elements of Sphere (appending)...\n");
      if (writeSolidElements(out, fe)) return true;
      std::printf(" Failed to print sphere elements\n");
      return false;
    case 3:
      std::printf(" Printing Nodes and Element Shells to 2D circle with current pressures (appending)...\n");
      if (writeCircle(out, xres, yres)) return true;
      std::printf(" Failed to print circle to file\n");
      return false;
    default:
      std::printf(" Invalid option given for write image\n");
      return false;
  }
}

}  // namespace domeflat
