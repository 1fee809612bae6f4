// domeflat: flattens the nodes of a hemispherical surface onto a disc and
// writes their pressures as an image deck of grid nodes and pressure shells.
#include <cstdio>

#include "frame.h"
#include "run.h"
#include "settings.h"

int main(int argc, char** argv) {
  std::printf("\n");
  // Both decks are required.
  if (argc < 3) domeflat::printUsage();

  domeflat::FlattenSettings settings;
  domeflat::RunFiles files;
  domeflat::openDecks(argv, settings, files);
  domeflat::readOptions(argc, argv, settings, files);
  int status = -1;
  if (domeflat::askMissingValues(settings)) {
    domeflat::echoSettings(settings);
    domeflat::askPrintMenu(settings);
    status = domeflat::runFlattening(settings);
  }
  // The stages that write report their own write failures.
  return frame::finish(frame::closeOutput(status, files.fout));
}
