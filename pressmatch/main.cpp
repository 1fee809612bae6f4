// pressmatch: compares the pressure map of a finite-element model with a
// film measurement of the same joint, after finding the rotation and shift
// that align them, and prints the figures that validation papers report.
#include <cstdio>

#include "frame.h"
#include "memory.h"
#include "pipeline.h"
#include "settings.h"

using namespace match;

namespace {

// The command line and the inputs; the comparison itself is the library's.
int run(int argc, char** argv) {
  frame::FileGuard modelGuard, filmGuard, maskGuard;
  modelGuard.set(frame::openOrExit(argv[1], "rt"));
  filmGuard.set(frame::openOrExit(argv[2], "rt"));
  const Settings s = readOptions(argc, argv);
  if (s.filmMask != nullptr) maskGuard.set(frame::openOrExit(s.filmMask, "rb"));
  return compareMaps(s, {modelGuard.get(), filmGuard.get(), maskGuard.get()}, s.threads);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 3) printUsage();
  // Each stage turns its own shortage into its status; what is left, the
  // settings and the outputs' names before the first stage, is this one.
  return frame::finish(maps::guarded([&] { return run(argc, argv); },
                                     [] { std::printf("the settings and outputs of the run"); }));
}
