// pressmap: draws the pressure map deck of domeflat or rawgrid as a picture
// and prints the figures of its contact, or the difference of two maps.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "colourmap.h"
#include "deckfile.h"
#include "export.h"
#include "figures.h"
#include "frame.h"
#include "grid.h"
#include "load.h"
#include "pngwrite.h"
#include "render.h"
#include "report.h"
#include "sphere.h"
#include "status.h"

using namespace maps;

namespace {

[[noreturn]] void printUsage() {
  frame::printUsage(
      "Draws a pressure map deck (.k) as a PNG picture and prints its contact figures\n",
      "Usage: pressmap [input file (.k)] [OPTIONS]\n",
      {"  -contour\t\t\t\t= draw the contact boundary (the threshold) as a thin line; default 'off'\n",
       "  -csv <file (.csv)>\t\t\t= write one row per node: x, y, pressure, mark; default 'none'\n",
       "  -deck <n (int)>\t\t\t= deck of the input file to read, counted from 1; default 'the last complete deck'\n",
       "  -diff <other file (.k)>\t\t= draw the difference input - other (same grid) instead; default 'none'\n",
       "  -diffdeck <n (int)>\t\t= deck of the other file to read, counted from 1; default 'the last complete deck'\n",
       "  -json <file (.json)>\t\t= write the printed figures as one JSON object; default 'none'\n",
       "  -list\t\t\t\t= print the decks of the input file and stop; default 'off'\n",
       "  -map <name>\t\t\t= colour map: viridis, magma, inferno, plasma or coolwarm; default 'viridis' ('coolwarm' with -diff)\n",
       "  -o <outfile (.png)>\t\t\t= output picture file name; default 'out.png'\n",
       "  -pixel <size (double) unit>\t\t= length of one grid unit and its unit's name, e.g. 0.1 mm; default '1 units'\n",
       "  -radius <r (double)>\t\t= radius of the sphere a disc deck was flattened from (grid units); default 'none'\n",
       "  -range <min (double) max (double)>\t= pressures at the ends of the colour bar; default 'the range of the map'\n",
       "  -scale <n (int)>\t\t\t= picture pixels per grid node along each side, 1 to 64; default '2'\n",
       "  -threshold <p (double)>\t\t= contact is a pressure above p; default '1e-06' for disc decks, '0.3275' for film decks\n",
       "  -unit <name>\t\t\t= the pressure unit shown on the colour bar, e.g. MPa; default 'none'\n"});
}

[[noreturn]] void refuse(const char* message) {
  std::fputs(message, stdout);
  printUsage();
}

// Every option name, so that a value that is one is refused.
constexpr const char* kOptions[] = {"-contour", "-csv", "-deck", "-diff", "-diffdeck",
                                    "-json", "-list", "-map", "-o", "-pixel", "-radius",
                                    "-range", "-scale", "-threshold", "-unit"};

bool isOption(const char* text) {
  for (const char* name : kOptions) {
    if (std::strcmp(name, text) == 0) return true;
  }
  return false;
}

// The value behind `option` must be there and be no option name: a missing
// value would otherwise swallow the next option.
void expectValue(const frame::OptionWalk& walk, const char* option, const char* what) {
  char line[200];
  if (!walk.more()) {
    std::snprintf(line, sizeof line, "option %s needs %s\n", option, what);
    refuse(line);
  }
  if (isOption(walk.current())) {
    std::snprintf(line, sizeof line, "option %s needs %s, not the option name %s\n", option, what,
                  walk.current());
    refuse(line);
  }
}

// A leading integer beyond int would wrap in the conversion.
void expectInt(const frame::OptionWalk& walk, const char* option, const char* message) {
  expectValue(walk, option, "a whole number");
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(walk.current(), &end, 10);
  if (end != walk.current() && (errno == ERANGE || v < INT_MIN || v > INT_MAX)) refuse(message);
}

struct Settings {
  const char* input = nullptr;
  int deck = 0;  // 0: the last complete deck
  const char* diff = nullptr;
  int diffDeck = 0;
  const ColourMap* map = nullptr;  // null: the default of the mode
  const char* output = "out.png";
  const char* json = nullptr;
  const char* csv = nullptr;
  const char* pressureUnit = nullptr;
  LengthUnit unit;
  bool pixelGiven = false;
  bool rangeGiven = false;
  double low = 0.0, high = 0.0;
  int scale = 2;
  bool thresholdGiven = false;
  double threshold = 0.0;
  double radius = 0.0;  // 0: no sphere
  bool contour = false;
  bool list = false;
};

Settings readOptions(int argc, char** argv) {
  Settings s;
  s.input = argv[1];
  frame::OptionWalk walk(argc, argv, 2, printUsage);
  while (walk.more()) {
    if (walk.take("-deck")) {
      expectInt(walk, "-deck", "entered invalid deck number (1 or more)\n");
      s.deck = walk.intValue("entered invalid deck number (1 or more)\n", 1);
    } else if (walk.take("-diff")) {
      expectValue(walk, "-diff", "a file name");
      s.diff = walk.text();
    } else if (walk.take("-diffdeck")) {
      expectInt(walk, "-diffdeck", "entered invalid deck number of the other file (1 or more)\n");
      s.diffDeck = walk.intValue("entered invalid deck number of the other file (1 or more)\n", 1);
    } else if (walk.take("-map")) {
      expectValue(walk, "-map", "a colour map name");
      s.map = findMap(walk.text());
      if (s.map == nullptr) refuse("entered unknown colour map (viridis, magma, inferno, plasma or coolwarm)\n");
    } else if (walk.take("-o")) {
      expectValue(walk, "-o", "a file name");
      s.output = walk.text();
    } else if (walk.take("-json")) {
      expectValue(walk, "-json", "a file name");
      s.json = walk.text();
    } else if (walk.take("-csv")) {
      expectValue(walk, "-csv", "a file name");
      s.csv = walk.text();
    } else if (walk.take("-unit")) {
      expectValue(walk, "-unit", "a unit name");
      s.pressureUnit = walk.text();
    } else if (walk.take("-pixel")) {
      expectValue(walk, "-pixel", "a size and a unit name");
      s.unit.length = walk.realValue("entered invalid pixel size (a length above 0)\n");
      if (!(s.unit.length > 0.0) || !std::isfinite(s.unit.length))
        refuse("entered invalid pixel size (a length above 0)\n");
      expectValue(walk, "-pixel", "a unit name behind its size");
      s.unit.name = walk.text();
      s.pixelGiven = true;
    } else if (walk.take("-radius")) {
      expectValue(walk, "-radius", "a radius");
      s.radius = walk.realValue("entered invalid sphere radius (a length above 0)\n");
      if (!(s.radius > 0.0) || !std::isfinite(s.radius))
        refuse("entered invalid sphere radius (a length above 0)\n");
    } else if (walk.take("-range")) {
      expectValue(walk, "-range", "a min and a max");
      s.low = walk.realValue("entered invalid min of the colour range\n");
      expectValue(walk, "-range", "a max behind its min");
      s.high = walk.realValue("entered invalid max of the colour range\n");
      if (!std::isfinite(s.low) || !std::isfinite(s.high) || !(s.low < s.high))
        refuse("entered invalid colour range (finite, min below max)\n");
      s.rangeGiven = true;
    } else if (walk.take("-scale")) {
      expectInt(walk, "-scale", "entered invalid scale (1 to 64 pixels per node)\n");
      s.scale = walk.intValue("entered invalid scale (1 to 64 pixels per node)\n", 1);
      if (s.scale > 64) refuse("entered invalid scale (1 to 64 pixels per node)\n");
    } else if (walk.take("-threshold")) {
      expectValue(walk, "-threshold", "a pressure");
      s.threshold = walk.realValue("entered invalid contact threshold\n");
      if (!std::isfinite(s.threshold)) refuse("entered invalid contact threshold\n");
      s.thresholdGiven = true;
    } else if (walk.take("-contour")) {
      s.contour = true;
    } else if (walk.take("-list")) {
      s.list = true;
    } else {
      char line[200];
      std::snprintf(line, sizeof line, "unknown option %.150s\n", walk.current());
      refuse(line);
    }
  }
  if (s.map == nullptr) s.map = findMap(s.diff != nullptr ? "coolwarm" : "viridis");
  return s;
}

void echo(const Settings& s) {
  std::printf("input file : %s\n", s.input);
  if (s.list) {
    std::printf("list : the decks of the file, no picture\n");
    return;
  }
  if (s.deck > 0) std::printf("deck : %d\n", s.deck);
  else std::printf("deck : the last complete one\n");
  if (s.diff != nullptr) {
    std::printf("difference with file : %s\n", s.diff);
    if (s.diffDeck > 0) std::printf("deck of that file : %d\n", s.diffDeck);
    else std::printf("deck of that file : the last complete one\n");
  }
  std::printf("output picture : %s\n", s.output);
  if (s.json != nullptr) std::printf("figures file (JSON) : %s\n", s.json);
  if (s.csv != nullptr) std::printf("node file (CSV) : %s\n", s.csv);
  std::printf("colour map : %s\n", s.map->name);
  std::printf("scale : %d pixels per node\n", s.scale);
  if (s.rangeGiven) std::printf("colour range : %.6g to %.6g\n", s.low, s.high);
  else std::printf("colour range : the range of the map\n");
  if (s.thresholdGiven) std::printf("contact threshold : %.6g\n", s.threshold);
  else std::printf("contact threshold : the default of the kind of deck\n");
  std::printf("grid unit : %.6g %s\n", s.unit.length, s.unit.name);
  if (s.pressureUnit != nullptr) std::printf("pressure unit : %s\n", s.pressureUnit);
  if (s.radius > 0.0) std::printf("sphere radius : %.6g grid units\n", s.radius);
  if (s.contour) std::printf("contour : the contact boundary\n");
}

// One deck through reading, grid building and its figures.
Status loadMap(FILE* in, const char* path, int wanted, const Settings& s, Grid& grid,
               MapFigures& m) {
  const Status status =
      loadAndMeasure(in, path, wanted, s.unit, s.thresholdGiven ? "-threshold" : nullptr,
                     s.threshold, grid, m.figures, m.deck, m.disc);
  if (status != ok) return status;
  m.path = path;
  m.geometry = geometryOf(grid);
  if (s.radius > 0.0) {
    if (m.disc) {
      const Status fits = checkSphereRadius(grid, s.radius, s.unit, m.deck, path);
      if (fits != ok) return fits;
      m.sphereArea =
          sphereContactArea(grid, m.figures.threshold, s.radius) * s.unit.length * s.unit.length;
      m.onSphere = true;
      printSphereArea(m.sphereArea, s.radius, s.unit);
    } else {
      std::printf(" Warning-deck %d of %s is a film deck, no flattened sphere: -radius is passed over\n",
                  m.deck, path);
    }
  }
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

// The bar's title: what the colours stand for, and for a difference which
// deck was taken from which.
std::string titleOf(const MapFigures& a, const MapFigures* b) {
  if (b == nullptr) return "pressure";
  return "difference\n" + shortName(a.path, a.deck) + "\n\u2212 " + shortName(b->path, b->deck);
}

// What the picture shows besides the map: the colour range, the bar's
// title and unit, the scale bar's unit and, with -contour, the contact of
// the first deck.
Style styleOf(const Settings& s, const Grid& shown, const Grid& first, const MapFigures& a,
              const MapFigures* b) {
  Style style;
  style.scale = s.scale;
  rangeOf(shown, b != nullptr, s, style.low, style.high);
  style.title = titleOf(a, b);
  if (s.pressureUnit != nullptr) style.unit = s.pressureUnit;
  style.length = s.unit;
  if (s.contour) {
    style.contourOf = &first;
    style.threshold = a.figures.threshold;
  }
  return style;
}

// The picture and the files asked for. Every file goes to a temporary file
// first and replaces its target only when written whole, so a failed run
// leaves earlier files as they were.
Status writeFiles(const Settings& s, const Picture& picture, const Grid& shown,
                  const MapFigures& a, const MapFigures* b, const Difference* d) {
  frame::AtomicFile png, json, csv;
  if (!frame::openOrSay(png, s.output)) return openFailure;
  if (s.json != nullptr && !frame::openOrSay(json, s.json)) return openFailure;
  if (s.csv != nullptr && !frame::openOrSay(csv, s.csv)) return openFailure;
  if (!writePng(png.stream(), picture)) {
    std::printf("Failure writing file %s\n", s.output);
    return writeFailure;
  }
  if (s.json != nullptr) writeJson(json.stream(), a, b, d, s.unit, s.pressureUnit);
  if (s.csv != nullptr) writeCsv(csv.stream(), shown, s.unit);
  if (!frame::commitOrSay(png, s.output)) return writeFailure;
  std::printf("picture written to file : %s (%d x %d pixels)\n", s.output, picture.width,
              picture.height);
  if (s.json != nullptr) {
    if (!frame::commitOrSay(json, s.json)) return writeFailure;
    std::printf("figures written to file : %s\n", s.json);
  }
  if (s.csv != nullptr) {
    if (!frame::commitOrSay(csv, s.csv)) return writeFailure;
    std::printf("nodes written to file : %s\n", s.csv);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  frame::FileGuard inGuard;
  inGuard.set(frame::openOrExit(argv[1], "rt"));
  // Large decks are read in large pieces: fewer reads from the system.
  std::setvbuf(inGuard.get(), nullptr, _IOFBF, 1 << 20);
  const Settings s = readOptions(argc, argv);
  frame::FileGuard diffGuard;
  if (s.diff != nullptr) {
    diffGuard.set(frame::openOrExit(s.diff, "rt"));
    std::setvbuf(diffGuard.get(), nullptr, _IOFBF, 1 << 20);
  }
  echo(s);

  if (s.list) {
    const std::vector<DeckSpan> decks = findDecks(inGuard.get());
    const Status status = readFailureOf(inGuard.get(), s.input);
    if (status != ok) return frame::finish(status);
    listDecks(decks, s.input);
    return frame::finish(ok);
  }

  Grid grid;
  MapFigures first;
  Status status = loadMap(inGuard.get(), s.input, s.deck, s, grid, first);
  if (status != ok) return frame::finish(status);

  const Grid* shown = &grid;
  Difference diff;
  MapFigures second;
  if (s.diff != nullptr) {
    Grid other;
    status = loadMap(diffGuard.get(), s.diff, s.diffDeck, s, other, second);
    if (status != ok) return frame::finish(status);
    std::printf("\nComparing %s with %s ...\n", s.input, s.diff);
    if (!sameGrid(grid, s.input, other, s.diff)) return frame::finish(differentGrids);
    status = subtract(grid, other, s.unit.length, diff);
    if (status != ok) return frame::finish(status);
    printDifference(diff, s.unit);
    shown = &diff.grid;
  }

  std::printf("\nDrawing picture ...\n");
  const Style style = styleOf(s, *shown, grid, first, s.diff != nullptr ? &second : nullptr);
  status = checkPictureSize(*shown, style);
  if (status != ok) return frame::finish(status);
  const Picture picture = drawFigure(*shown, *s.map, style);
  std::printf("colour map %s from %.6g to %.6g\n", s.map->name, style.low, style.high);

  return frame::finish(writeFiles(s, picture, *shown, first, s.diff != nullptr ? &second : nullptr,
                           s.diff != nullptr ? &diff : nullptr));
}
