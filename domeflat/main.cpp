// domeflat: flattens the nodes of a hemispherical surface onto a disc and
// writes their pressures as an image deck of grid nodes and pressure shells.
#include <cstdio>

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
  if (!domeflat::askMissingValues(settings)) return -1;
  domeflat::echoSettings(settings);
  domeflat::askPrintMenu(settings);
  return domeflat::runFlattening(settings);
}
