// pressmap: draws the pressure map deck of domeflat or rawgrid as a picture
// and prints the figures of its contact, or the difference of two maps.
#include <cmath>
#include <cstdio>
#include <string>

#include "colourmap.h"
#include "deckfile.h"
#include "figures.h"
#include "frame.h"
#include "grid.h"
#include "load.h"
#include "pngwrite.h"
#include "render.h"
#include "report.h"
#include "status.h"

using namespace maps;

namespace {

[[noreturn]] void printUsage() {
  frame::printUsage(
      "Draws a pressure map deck (.k) as a PNG picture and prints its contact figures\n",
      "Usage: pressmap [input file (.k)] [OPTIONS]\n",
      {"  -deck <n (int)>\t\t\t= deck of the input file to read, counted from 1; default 'the last complete deck'\n",
       "  -diff <other file (.k)>\t\t= draw the difference input - other (same grid) instead; default 'none'\n",
       "  -diffdeck <n (int)>\t\t= deck of the other file to read, counted from 1; default 'the last complete deck'\n",
       "  -map <name>\t\t\t= colour map: viridis, magma, inferno, plasma or coolwarm; default 'viridis' ('coolwarm' with -diff)\n",
       "  -o <outfile (.png)>\t\t\t= output picture file name; default 'out.png'\n",
       "  -pixel <size (double) unit>\t\t= length of one grid unit and its unit's name, e.g. 0.1 mm; default '1 units'\n",
       "  -range <min (double) max (double)>\t= pressures at the ends of the colour bar; default 'the range of the map'\n",
       "  -scale <n (int)>\t\t\t= picture pixels per grid node along each side, 1 to 64; default '2'\n",
       "  -threshold <p (double)>\t\t= contact is a pressure above p; default '1e-06' for disc decks, '0.3275' for film decks\n"});
}

[[noreturn]] void refuse(const char* message) {
  std::fputs(message, stdout);
  printUsage();
}

struct Settings {
  const char* input = nullptr;
  int deck = 0;  // 0: the last complete deck
  const char* diff = nullptr;
  int diffDeck = 0;
  const ColourMap* map = nullptr;  // null: the default of the mode
  const char* output = "out.png";
  LengthUnit unit;
  bool pixelGiven = false;
  bool rangeGiven = false;
  double low = 0.0, high = 0.0;
  int scale = 2;
  bool thresholdGiven = false;
  double threshold = 0.0;
};

Settings readOptions(int argc, char** argv) {
  Settings s;
  s.input = argv[1];
  frame::OptionWalk walk(argc, argv, 2, printUsage);
  while (walk.more()) {
    if (walk.take("-deck")) {
      s.deck = walk.intValue("entered invalid deck number (1 or more)");
      if (s.deck < 1) refuse("entered invalid deck number (1 or more)");
    } else if (walk.take("-diff")) {
      s.diff = walk.text();
    } else if (walk.take("-diffdeck")) {
      s.diffDeck = walk.intValue("entered invalid deck number of the other file (1 or more)");
      if (s.diffDeck < 1) refuse("entered invalid deck number of the other file (1 or more)");
    } else if (walk.take("-map")) {
      s.map = findMap(walk.text());
      if (s.map == nullptr) refuse("entered unknown colour map (viridis, magma, inferno, plasma or coolwarm)");
    } else if (walk.take("-o")) {
      s.output = walk.text();
    } else if (walk.take("-pixel")) {
      s.unit.length = walk.realValue("entered invalid pixel size (a length above 0)");
      if (!(s.unit.length > 0.0) || !std::isfinite(s.unit.length))
        refuse("entered invalid pixel size (a length above 0)");
      s.unit.name = walk.text();
      s.pixelGiven = true;
    } else if (walk.take("-range")) {
      s.low = walk.realValue("entered invalid min of the colour range");
      s.high = walk.realValue("entered invalid max of the colour range");
      if (!std::isfinite(s.low) || !std::isfinite(s.high) || !(s.low < s.high))
        refuse("entered invalid colour range (finite, min below max)");
      s.rangeGiven = true;
    } else if (walk.take("-scale")) {
      s.scale = walk.intValue("entered invalid scale (1 to 64 pixels per node)");
      if (s.scale < 1 || s.scale > 64) refuse("entered invalid scale (1 to 64 pixels per node)");
    } else if (walk.take("-threshold")) {
      s.threshold = walk.realValue("entered invalid contact threshold");
      if (!std::isfinite(s.threshold)) refuse("entered invalid contact threshold");
      s.thresholdGiven = true;
    } else {
      walk.skip();
    }
  }
  if (s.map == nullptr) s.map = findMap(s.diff != nullptr ? "coolwarm" : "viridis");
  return s;
}

void echo(const Settings& s) {
  std::printf("input file : %s\n", s.input);
  if (s.deck > 0) std::printf("deck : %d\n", s.deck);
  else std::printf("deck : the last complete one\n");
  if (s.diff != nullptr) {
    std::printf("difference with file : %s\n", s.diff);
    if (s.diffDeck > 0) std::printf("deck of that file : %d\n", s.diffDeck);
    else std::printf("deck of that file : the last complete one\n");
  }
  std::printf("output picture : %s\n", s.output);
  std::printf("colour map : %s\n", s.map->name);
  std::printf("scale : %d pixels per node\n", s.scale);
  if (s.rangeGiven) std::printf("colour range : %.6g to %.6g\n", s.low, s.high);
  else std::printf("colour range : the range of the map\n");
  if (s.thresholdGiven) std::printf("contact threshold : %.6g\n", s.threshold);
  else std::printf("contact threshold : the default of the kind of deck\n");
  std::printf("grid unit : %.6g %s\n", s.unit.length, s.unit.name);
}

// One deck through reading, grid building and its figures.
Status loadMap(FILE* in, const char* path, int wanted, const Settings& s, Grid& grid) {
  int number = 0;
  Status status = loadGrid(in, path, wanted, grid, number);
  if (status != ok) return status;
  const bool disc = isDiscDeck(grid);
  printGrid(grid, s.unit, disc);

  std::printf("\nComputing figures ...\n");
  const double threshold = s.thresholdGiven ? s.threshold : disc ? kDiscFloor : kFilmZero;
  const char* origin = s.thresholdGiven ? "-threshold"
                       : disc ? "default for a disc deck: the floor of empty bins"
                              : "default for a film deck: a white pixel under the default calibration";
  Figures figures;
  status = computeFigures(grid, threshold, s.unit.length, number, path, figures);
  if (status != ok) return status;
  printFigures(figures, grid, s.unit, origin);
  return ok;
}

// The colour range: given, or the pressure range (symmetric about 0 for a
// difference, so that no difference takes the middle colour).
void rangeOf(const Grid& grid, bool difference, const Settings& s, double& low, double& high) {
  if (s.rangeGiven) {
    low = s.low;
    high = s.high;
    return;
  }
  bool first = true;
  for (std::size_t i = 0; i < grid.mark.size(); ++i) {
    if (grid.mark[i] != Mark::pressure) continue;
    const double v = grid.value[i];
    if (first || v < low) low = v;
    if (first || v > high) high = v;
    first = false;
  }
  if (difference) {
    const double m = std::fmax(std::fabs(low), std::fabs(high));
    low = m > 0.0 ? -m : 0.0;
    high = m;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  frame::FileGuard inGuard;
  inGuard.set(frame::openOrExit(argv[1], "rt"));
  const Settings s = readOptions(argc, argv);
  frame::FileGuard diffGuard;
  if (s.diff != nullptr) diffGuard.set(frame::openOrExit(s.diff, "rt"));
  echo(s);

  Grid grid;
  Status status = loadMap(inGuard.get(), s.input, s.deck, s, grid);
  if (status != ok) return status;

  const Grid* shown = &grid;
  Difference diff;
  if (s.diff != nullptr) {
    Grid other;
    status = loadMap(diffGuard.get(), s.diff, s.diffDeck, s, other);
    if (status != ok) return status;
    std::printf("\nComparing %s with %s ...\n", s.input, s.diff);
    if (!sameGrid(grid, s.input, other, s.diff)) return differentGrids;
    status = subtract(grid, other, s.unit.length, diff);
    if (status != ok) return status;
    printDifference(diff, s.unit);
    shown = &diff.grid;
  }

  std::printf("\nDrawing picture ...\n");
  status = checkPictureSize(shown->nx, shown->ny, s.scale);
  if (status != ok) return status;
  double low = 0.0, high = 0.0;
  rangeOf(*shown, s.diff != nullptr, s, low, high);
  const Picture picture = drawMap(*shown, *s.map, low, high, s.scale);
  std::printf("colour map %s from %.6g to %.6g\n", s.map->name, low, high);

  // Opened only now, so that a failed run leaves an earlier picture as it was.
  frame::FileGuard outGuard;
  outGuard.set(frame::openOrExit(s.output, "wb"));
  if (!writePng(outGuard.get(), picture) || !frame::flushedOk(outGuard.get())) {
    std::printf("Failure writing file %s\n", s.output);
    return writeFailure;
  }
  std::printf("picture written to file : %s (%d x %d pixels)\n", s.output, picture.width,
              picture.height);
  return ok;
}
