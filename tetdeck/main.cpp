// tetdeck: converts the node and tetrahedron lines of a mesh into a DYNA3D
// deck behind its fixed header.
#include <cstdio>

#include "convert.h"
#include "dyna3d_deck.h"
#include "frame.h"

namespace {

[[noreturn]] void printUsage() {
  frame::printUsage("Converts an amira hypermesh file to a dyna3d .d file\n",
                    "Usage: tetdeck [amira mesh file (.hmascii)] [OPTIONS]\n",
                    {"  -enum <numElems (int)>\t\t = number of elements in mesh; default '0'\n",
                     "  -nnum <numNodes (int)>\t\t = number of nodes in mesh; default '0'\n",
                     "  -o <outfile (.d)>          = output file name (.d); default 'out.d'\n",
                     "  -val <materialVal (int)>   = value to use for element material; defalut '1'\n"});
}

// The run's own closing or failure line.
void reportEnding(tetdeck::Ending ending) {
  switch (ending) {
    case tetdeck::Ending::finished: std::printf("Finished printing to d file.\n"); break;
    case tetdeck::Ending::noFirstLine: std::printf("Failed to read first line of amira file\n"); break;
    case tetdeck::Ending::noNodes: std::printf("Reached end of amira file before finding '*node'\n"); break;
    case tetdeck::Ending::afterNodes: std::printf("Reached end of amira file after finding nodes\n"); break;
    case tetdeck::Ending::noTetra: std::printf("Reached end of amira file before finding '*tetra'\n"); break;
    case tetdeck::Ending::afterTetra:
      std::printf("Reached end of amira file after finding tetra components\n");
      break;
  }
}

// The deck is written as the mesh asks, so tell the user where it cannot be
// trusted: cards that copied values of the line before, and a header whose
// counts disagree with the cards behind it.
void warnAbout(const tetdeck::Conversion& done, int numNodes, int numElems) {
  if (done.shortLines > 0)
    std::printf(" Warning-%d lines did not give all of their values; their cards keep values of the line before\n",
                done.shortLines);
  if (done.nodeCards != numNodes || done.elementCards != numElems)
    std::printf(" Warning-the header says %d nodes and %d elements, but %d node cards and %d element cards were written\n",
                numNodes, numElems, done.nodeCards, done.elementCards);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();

  int numNodes = 0;
  int numElems = 0;
  int materialVal = 1;

  frame::FileGuard inGuard;
  FILE* in = inGuard.set(frame::openOrExit(argv[1], "rt")).get();

  frame::OptionFile out;
  for (frame::OptionWalk walk(argc, argv, 2, printUsage); walk.more();) {
    if (walk.take("-enum")) {
      numElems = walk.intValue("entered invalid number of elements");
    } else if (walk.take("-nnum")) {
      numNodes = walk.intValue("entered invalid number of nodes");
    } else if (walk.take("-o")) {
      out.open(walk.text(), "wt");
      std::printf("writing to file : %s\n", out.name());
    } else if (walk.take("-val")) {
      materialVal = walk.intValue("entered invalid number for new shell value");
    } else {
      walk.skip();
    }
  }
  if (!out.named()) {
    out.open("out.d", "wt");
    std::printf("writing to file : out.d\n");
  }
  FILE* fout = out.begin();

  std::printf("number of elements used: %d\n", numElems);
  std::printf("number of nodes used: %d\n", numNodes);
  std::printf("assigning material value: %d\n", materialVal);
  std::printf("converting to d from file: %s\n\n", argv[1]);

  tetdeck::writeDyna3dHeader(fout, numNodes, numElems);
  const tetdeck::Conversion done = tetdeck::convertMesh(in, fout, materialVal);

  // A run that ended early prints its own line first; a write failure is
  // added behind it and the early status stays, while a mesh that could not
  // be read ends -16 whatever the ending. A finished run whose deck failed
  // is no success.
  const bool finished = done.ending == tetdeck::Ending::finished;
  if (!finished) reportEnding(done.ending);
  const int status = frame::closeOutput(tetdeck::statusOf(done.ending), out, true);
  if (finished && status == 0) reportEnding(done.ending);
  warnAbout(done, numNodes, numElems);
  return frame::finish(status);
}
