// flipwind: copies a keyword deck with the normals of its shells reversed.
#include <cstdio>

#include "frame.h"
#include "reverse_shells.h"

namespace {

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
  FILE* in = inGuard.set(frame::openOrExit(argv[1], "rt")).get();

  frame::OutputFile out;
  for (frame::OptionWalk walk(argc, argv, 2, printUsage); walk.more();) {
    if (walk.take("-o")) {
      out.open(walk.text(), "wt");
      std::printf("writing to file : %s\n", out.name());
    } else {
      walk.skip();
    }
  }
  if (!out.named()) {
    out.open("out.k", "wt");
    std::printf("writing to file : out.k\n");
  }
  FILE* fout = out.stream();

  std::printf("converting from file : %s\n\n", argv[1]);
  switch (flipwind::reverseShells(in, fout)) {
    case flipwind::Reverse::badConnectivity:
      std::printf(" Error reading in shell connectivity values... \n");
      return -3;
    case flipwind::Reverse::noThicknessLine:
      std::printf(" Error scanning thickness values line\n");
      return -4;
    case flipwind::Reverse::badThickness:
      std::printf(" Error reading in shell thickness values... \n");
      return -5;
    case flipwind::Reverse::done:
      break;
  }
  if (!frame::flushedOk(fout)) {
    std::printf("Failure writing file %s\n", out.name());
    return -15;
  }
  std::printf("Finished reversing all shell normals\n");
  return 0;
}
