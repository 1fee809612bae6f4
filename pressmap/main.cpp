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
#include "memory.h"
#include "output_set.h"
#include "footprint.h"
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
               MapFigures& m, Footprint* footprint = nullptr) {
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
    if (footprint != nullptr) *footprint = film.footprint;
  }
  m.path = path;
  m.geometry = geometryOf(grid);
  m.force = contactForce(grid, m.figures.threshold, s.unit.length, s.threads);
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

// 1 on the nodes on the film, 0 off it, every node a pressure: its contact's
// boundary is the edge of the film's footprint.
Grid footprintGrid(const Grid& grid, const Footprint& footprint) {
  Grid g = grid;
  for (int r = 0; r < g.ny; ++r) {
    for (int c = 0; c < g.nx; ++c) {
      g.mark[g.index(c, r)] = Mark::pressure;
      g.value[g.index(c, r)] = footprint.covers(c, r) ? 1.0 : 0.0;
    }
  }
  return g;
}

// The figure's one panel: the colour range, the bar's title and unit, the
// scale bar's unit and, with -contour, the contact of the first deck, with
// a mask the film's edge.
Panel panelOf(const Settings& s, const Grid& shown, const Grid& first, const Grid* edge,
              const MapFigures& a, bool difference) {
  Panel p;
  p.grid = &shown;
  p.map = s.map;
  rangeOf(shown, difference, s, p.low, p.high);
  if (difference && !s.rangeGiven) {
    p.high = roundSymmetricEnd(p.high);
    p.low = -p.high;
  }
  p.barTitle = difference ? "difference" : "pressure";
  if (s.pressureUnit != nullptr) p.unit = s.pressureUnit;
  if (s.title != nullptr) p.title = s.title;
  p.length = s.unit;
  if (s.contour) p.edges.push_back({&first, a.figures.threshold, kBackground});
  if (edge != nullptr) p.edges.push_back({edge, 0.5, kInk});
  p.directions = s.directions && a.disc;
  return p;
}

// The figure and the files asked for, written as a set: none replaces an
// earlier file before all are whole, and the lines that say so come last.
Status writeFiles(const Settings& s, frame::OutputSet& outputs, const Drawn& figure,
                  const Grid& shown, const MapFigures& a, const MapFigures* b, const Difference* d) {
  if (!outputs.openOrSay()) return openFailure;
  if (!writeDrawn(outputs.stream("-o"), figure, s.threads)) {
    std::printf("Failure writing file %s\n", s.output);
    return writeFailure;
  }
  if (s.json != nullptr) writeJson(outputs.stream("-json"), a, b, d, s.unit, s.pressureUnit);
  if (s.csv != nullptr) writeCsv(outputs.stream("-csv"), shown, s.unit);
  if (!outputs.commitOrSay()) return writeFailure;
  std::printf("picture written to file : %s (%s)\n", s.output, sizeText(figure).c_str());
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
    return notEnoughMemory;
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
  if (s.list)
    return guarded([&] { return listOnly(inGuard.get(), s); },
                   [&] { std::printf("the list of the decks of %s", s.input); });
  // Outputs that clash are refused before the decks are read.
  frame::OutputSet outputs;
  outputs.add("-o", s.output);
  outputs.add("-json", s.json);
  outputs.add("-csv", s.csv);
  if (!outputs.checkOrSay()) return openFailure;

  Grid grid;
  MapFigures first;
  Footprint footprint;
  Status status = guarded(
      [&] {
        return loadMap(inGuard.get(), maskGuard.get(), s.input, s.deck, s, grid, first, &footprint);
      },
      [&] { std::printf("the map of %s", s.input); });
  if (status != ok) return status;

  const Grid* shown = &grid;
  Difference diff;
  MapFigures second;
  if (s.diff != nullptr) {
    status = guarded(
        [&] { return difference(diffGuard.get(), maskGuard.get(), s, grid, second, diff); },
        [&] { std::printf("the difference of %s and %s", s.input, s.diff); });
    if (status != ok) return status;
    shown = &diff.grid;
  }

  std::printf("\nDrawing picture ...\n");
  if (s.directions && !first.disc)
    std::printf(" Warning-deck %d of %s is a film deck, no disc: -directions is passed over\n",
                first.deck, s.input);
  if (s.scale > 0) {
    status = checkPictureSize(*shown, s.scale);
    if (status != ok) return status;
  }
  Grid edge;
  Panel panel;
  Drawn figure;
  status = guarded(
      [&] {
        if (s.mask != nullptr) edge = footprintGrid(grid, footprint);
        panel = panelOf(s, *shown, grid, s.mask != nullptr ? &edge : nullptr, first,
                        s.diff != nullptr);
        return makeFigure({panel}, s.print, figure);
      },
      [&] { std::printf("the picture of %d x %d nodes", shown->nx, shown->ny); });
  if (status != ok) return status;
  std::printf("colour map %s from %.6g to %.6g\n", s.map->name, panel.low, panel.high);

  return guarded(
      [&] {
        return writeFiles(s, outputs, figure, *shown, first, s.diff != nullptr ? &second : nullptr,
                          s.diff != nullptr ? &diff : nullptr);
      },
      [&] { std::printf("writing the files of %s", s.input); });
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  // Each stage turns its own shortage into its status; what is left, the
  // settings and the outputs' names before the first stage, is this one.
  return frame::finish(guarded([&] { return run(argc, argv); },
                               [] { std::printf("the settings and outputs of the run"); }));
}
