// skinmax: reports the largest node number used by the shells of the first
// shell block of a keyword deck.
#include <cstdio>

#include "frame.h"
#include "scan_shells.h"

namespace {

[[noreturn]] void printUsage() {
  frame::printUsage(
      "Finds the surface nodes (largest node number) used in the given shells of a lsdyna .k file\n",
      "Usage: skinmax [lsdyna shell file (.k)] [OPTIONS]\n",
      {"  -print                     = print debugging progress messages to screen\n"});
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();

  frame::FileGuard deckGuard;
  FILE* deck = deckGuard.set(frame::openOrExit(argv[1], "rt")).get();

  bool printProgress = false;
  for (frame::OptionWalk walk(argc, argv, 2, printUsage); walk.more();) {
    if (walk.take("-print")) {
      printProgress = true;
      std::printf("debugg printing on\n");
    } else {
      walk.skip();
    }
  }

  std::printf("Scanning shells in file: %s\n\n", argv[1]);
  const int result = skinmax::scanShells(deck, printProgress);
  // A failed scan prints its code as the count, and so does a deck that
  // could not be read to its end: the count of the part read is no answer.
  const int status = frame::checkInputs(result < 0 ? result : 0);
  std::printf("\nNumber of surface nodes found : %d\n", status < 0 ? status : result);
  return frame::finish(status);
}
