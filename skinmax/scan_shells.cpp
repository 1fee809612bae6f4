#include "scan_shells.h"

#include "deck.h"
#include "fixedrecord.h"
#include "numparse.h"

namespace skinmax {
namespace {

int endOfBlock(int maxNode, bool printProgress) {
  if (printProgress) std::printf("\nMax node found in shells has value: %d\n", maxNode);
  return maxNode;
}

// The file ended where a record, a comment or the closing keyword line was
// due; the block ends there.
int endOfFile(int maxNode, bool printProgress) {
  std::printf("Warning - Reached end of .k file before finding '*'\n");
  return endOfBlock(maxNode, printProgress);
}

}  // namespace

int scanShells(FILE* deck, bool printProgress) {
  deck::LineReader line(deck);
  switch (deck::seekBlock(line, "*ELEMENT_SHELL_THICKNESS")) {
    case deck::Seek::noLine:
      std::printf("Failed to read first line of .k file\n");
      return -3;
    case deck::Seek::ended:
      std::printf("Reached end of .k file before finding shells\n");
      return -4;
    case deck::Seek::found:
      break;
  }
  if (!line.next()) {
    std::printf("Reached end of .k file while reading first shell\n");
    return -5;
  }

  int maxNode = 0;
  for (;;) {
    // A record in the written layout is read by its columns: it holds no
    // "*" or "$", and its fields are the numbers a scan would give. Any
    // other line takes the tests and the scan in their order.
    int record[6];
    const bool fixed = fixedrecord::readShell(line.text(), record, deck::LineReader::kBufferSize);
    // "*" before "$": a comment holding "*" ends the block.
    if (!fixed && line.isKeyword()) return endOfBlock(maxNode, printProgress);
    if (fixed || !line.isComment()) {
      int scanned[4] = {0, 0, 0, 0};
      if (!fixed && numparse::scanInts(line.text(), 2, scanned, 4) < 4) {
        std::printf("Error reading shell connectivity\n");
        return -6;
      }
      const int* nodes = fixed ? record + 2 : scanned;
      if (printProgress) {
        std::printf("found nodes:");
        for (int k = 0; k < 4; ++k) std::printf(" %d", nodes[k]);
        std::printf("\n");
      }
      for (int k = 0; k < 4; ++k) {
        if (nodes[k] > maxNode) maxNode = nodes[k];
      }
      // The thickness line, consumed whatever it holds.
      if (!line.next()) {
        std::printf("Expected line for thicknesses after node values in shell\n");
        return -7;
      }
    }
    if (!line.next()) return endOfFile(maxNode, printProgress);
  }
}

}  // namespace skinmax
