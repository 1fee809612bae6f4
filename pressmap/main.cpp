// pressmap: draws the pressure map deck of domeflat or rawgrid as a picture
// and prints the figures of its contact, or the difference of two maps.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "colourmap.h"
#include "deckfile.h"
#include "export.h"
#include "figures.h"
#include "force.h"
#include "frame.h"
#include "grid.h"
#include "load.h"
#include "output_set.h"
#include "pngwrite.h"
#include "render.h"
#include "report.h"
#include "settings.h"
#include "sphere.h"
#include "status.h"

using namespace maps;
using namespace pressmap;

namespace {

// One deck through reading, grid building and its figures.
Status loadMap(FILE* in, FILE* mask, const char* path, int wanted, const Settings& s, Grid& grid,
               MapFigures& m) {
  FilmMask film;
  film.in = mask;
  film.path = s.mask;
  const Status status =
      loadAndMeasure(in, path, wanted, s.unit, s.thresholdGiven ? "-threshold" : nullptr,
                     s.threshold, grid, m.figures, m.deck, m.disc, s.threads,
                     mask != nullptr ? &film : nullptr);
  if (status != ok) return status;
  if (mask != nullptr) {
    m.maskPath = s.mask;
    m.onFilm = static_cast<int>(film.footprint.onFilm);
    m.offFilm = static_cast<int>(film.footprint.film.size() - film.footprint.onFilm);
    m.filmArea = filmArea(film.footprint, grid, s.unit.length);
  }
  m.path = path;
  m.geometry = geometryOf(grid);
  m.force = contactForce(grid, m.figures.threshold, s.unit.length);
  if (!m.force.finite) {
    printForceOverflow(std::isfinite(m.force.force) ? "centre of pressure" : "contact force", m.deck,
                       path, m.figures, grid, s.unit);
    return notFinite;
  }
  printForce(m.force, s.unit, s.pressureUnit);
  if (s.radius > 0.0) {
    if (m.disc) {
      const Status fits = checkSphereRadius(grid, s.radius, s.unit, m.deck, path);
      if (fits != ok) return fits;
      m.sphereArea =
          sphereContactArea(grid, m.figures.threshold, s.radius) * s.unit.length * s.unit.length;
      m.onSphere = true;
      printSphereArea(m.sphereArea, s.radius, s.unit);
      m.sphereForce = sphereForce(grid, m.figures.threshold, s.radius, s.unit.length);
      if (!m.sphereForce.finite) {
        printForceOverflow("force on the sphere", m.deck, path, m.figures, grid, s.unit);
        return notFinite;
      }
      printSphereForce(m.sphereForce, s.unit, s.pressureUnit);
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

// The picture and the files asked for, written as a set: none replaces an
// earlier file before all are whole, and the lines that say so come last.
Status writeFiles(const Settings& s, frame::OutputSet& outputs, const Picture& picture,
                  const Grid& shown, const MapFigures& a, const MapFigures* b, const Difference* d) {
  if (!outputs.openOrSay()) return openFailure;
  if (!writePng(outputs.stream("-o"), picture)) {
    std::printf("Failure writing file %s\n", s.output);
    return writeFailure;
  }
  if (s.json != nullptr) writeJson(outputs.stream("-json"), a, b, d, s.unit, s.pressureUnit);
  if (s.csv != nullptr) writeCsv(outputs.stream("-csv"), shown, s.unit);
  if (!outputs.commitOrSay()) return writeFailure;
  std::printf("picture written to file : %s (%d x %d pixels)\n", s.output, picture.width,
              picture.height);
  if (s.json != nullptr) std::printf("figures written to file : %s\n", s.json);
  if (s.csv != nullptr) std::printf("nodes written to file : %s\n", s.csv);
  return ok;
}

// -list: the decks of the input, and no picture.
Status listOnly(FILE* in, const Settings& s) {
  std::vector<DeckSpan> decks;
  try {
    decks = findDecks(in, s.threads);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for reading the decks of %s\n", s.input);
    return unreadableLine;
  }
  const Status status = readFailureOf(in, s.input);
  if (status != ok) return status;
  listDecks(decks, s.input);
  return ok;
}

// -diff: the other deck read and subtracted from `grid`, on the same grid.
Status difference(FILE* in, FILE* mask, const Settings& s, const Grid& grid, MapFigures& second,
                  Difference& diff) {
  Grid other;
  Status status = loadMap(in, mask, s.diff, s.diffDeck, s, other, second);
  if (status != ok) return status;
  std::printf("\nComparing %s with %s ...\n", s.input, s.diff);
  if (!sameGrid(grid, s.input, other, s.diff)) return differentGrids;
  status = subtract(grid, other, s.unit.length, diff);
  if (status != ok) return status;
  printDifference(diff, s.unit);
  return ok;
}

// The stages of a run; main adds the check of the inputs and of standard output.
Status run(int argc, char** argv) {
  frame::FileGuard inGuard;
  inGuard.set(frame::openOrExit(argv[1], "rt"));
  const Settings s = readOptions(argc, argv);
  frame::FileGuard diffGuard;
  if (s.diff != nullptr) diffGuard.set(frame::openOrExit(s.diff, "rt"));
  frame::FileGuard maskGuard;
  if (s.mask != nullptr) maskGuard.set(frame::openOrExit(s.mask, "rb"));
  echo(s);
  if (s.list) return listOnly(inGuard.get(), s);
  // Outputs that clash are refused before the decks are read.
  frame::OutputSet outputs;
  outputs.add("-o", s.output);
  outputs.add("-json", s.json);
  outputs.add("-csv", s.csv);
  if (!outputs.checkOrSay()) return openFailure;

  Grid grid;
  MapFigures first;
  Status status = loadMap(inGuard.get(), maskGuard.get(), s.input, s.deck, s, grid, first);
  if (status != ok) return status;

  const Grid* shown = &grid;
  Difference diff;
  MapFigures second;
  if (s.diff != nullptr) {
    status = difference(diffGuard.get(), maskGuard.get(), s, grid, second, diff);
    if (status != ok) return status;
    shown = &diff.grid;
  }

  std::printf("\nDrawing picture ...\n");
  const Style style = styleOf(s, *shown, grid, first, s.diff != nullptr ? &second : nullptr);
  status = checkPictureSize(*shown, style);
  if (status != ok) return status;
  const Picture picture = drawFigure(*shown, *s.map, style);
  std::printf("colour map %s from %.6g to %.6g\n", s.map->name, style.low, style.high);

  return writeFiles(s, outputs, picture, *shown, first, s.diff != nullptr ? &second : nullptr,
                    s.diff != nullptr ? &diff : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  return frame::finish(run(argc, argv));
}
