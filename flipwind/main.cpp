// flipwind: copies a keyword deck with the normals of its shells reversed.
#include <cstdio>

#include "frame.h"
#include "reverse_shells.h"

namespace {

// Must not return: main calls it when argc is below 2 and then reads argv[1] without another
// check.
[[noreturn]] void printUsage() {
  frame::printUsage(
      "Changes normals for all Element Shells and their Thicknesses given in a lsdyna .k file.  "
      "For example, a shell with connectivity 1 2 3 3 will be printed with connectivity 3 2 1 1.\n",
      "Usage: flipwind [lsdyna file (.k)] [OPTIONS]\n",
      {"  -o <outfile (.k)>        = output file name (.k); default 'out.k'\n"});
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();

  frame::FileGuard inGuard;
  // The input is opened ahead of the option loop, so no output file has been opened yet if this
  // step ends the program.
  FILE* in = inGuard.set(frame::openOrExit(argv[1], "rt")).get();

  frame::OptionFile out;
  // The walk starts at index 2 because argv[1] is already taken as the input deck.
  for (frame::OptionWalk walk(argc, argv, 2, printUsage); walk.more();) {
    if (walk.take("-o")) {
      out.open(walk.text(), "wt");
      std::printf("writing to file : %s\n", out.name());
    } else {
      walk.skip();
    }
  }
  // Tested only after all options are read, so with "-o" given, out.k is not opened.
  if (!out.named()) {
    out.open("out.k", "wt");
    std::printf("writing to file : out.k\n");
  }
  FILE* fout = out.begin();

  std::printf("converting from file : %s\n\n", argv[1]);
  const flipwind::Reverse copied = flipwind::reverseShells(in, fout);
  // The switch only picks the message; the failure itself travels on in `copied`, whose enum
  // value, such as -4 for a missing thickness line, is handed to closeOutput below.
  switch (copied) {
    case flipwind::Reverse::badConnectivity:
      std::printf(" Error reading in shell connectivity values... \n");
      break;
    case flipwind::Reverse::noThicknessLine:
      std::printf(" Error scanning thickness values line\n");
      break;
    case flipwind::Reverse::badThickness:
      std::printf(" Error reading in shell thickness values... \n");
      break;
    case flipwind::Reverse::done:
      break;
  }
  // A copy that stopped at a read error or did not reach its file is no
  // success, whatever the copy loop saw.
  const int status = frame::closeOutput(static_cast<int>(copied), out);
  if (status == 0) std::printf("Finished reversing all shell normals\n");
  return frame::finish(status);
}
