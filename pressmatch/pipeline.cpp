// The comparison that pressmatch runs, as a library: pressstudy runs it once
// a row of its manifest.
#include "pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "comparison.h"
#include "contact.h"
#include "downsample.h"
#include "export.h"
#include "figures.h"
#include "force.h"
#include "frame.h"
#include "grid.h"
#include "load.h"
#include "matchstatus.h"
#include "memory.h"
#include "objective.h"
#include "output_set.h"
#include "panels.h"
#include "printout.h"
#include "render.h"
#include "report.h"
#include "search.h"
#include "settings.h"
#include "status.h"

namespace match {

namespace {

struct Map {
  maps::Grid grid;
  maps::Figures figures;
  maps::ContactForce force;
};

// One deck read, placed on its grid and measured as pressmap measures it,
// its contact force included (in `pressureUnit` times the unit squared).
// `option` names the threshold's option, for the line that says where it came from.
// With a `mask`, the nodes off the film are marked outside before the figures.
int loadMap(FILE* in, const char* path, int wanted, const maps::LengthUnit& unit,
            const char* pressureUnit, const char* option, bool thresholdGiven, double threshold,
            int threads, Map& map, maps::FilmMask* mask = nullptr) {
  int number = 0;
  bool disc = false;
  // A read error is reported by the load, as the end of the deck is not.
  const maps::Status status =
      maps::loadAndMeasure(in, path, wanted, unit, thresholdGiven ? option : nullptr, threshold,
                           map.grid, map.figures, number, disc, threads, mask);
  if (status != maps::ok) return status;
  if (map.figures.contactCells == 0) {
    std::printf("The map of %s has no contact: no node lies above %.6g; give a lower threshold\n",
                path, map.figures.threshold);
    return noContact;
  }
  map.force = maps::contactForce(map.grid, map.figures.threshold, unit.length, threads);
  if (!map.force.finite) {
    maps::printForceOverflow(std::isfinite(map.force.force) ? "centre of pressure" : "contact force",
                             number, path, map.figures, map.grid, unit);
    return maps::notFinite;
  }
  maps::printForce(map.force, unit, pressureUnit);
  return maps::ok;
}

// The picture and the files asked for, written as a set: none replaces an
// earlier file before all are whole, and the lines that say so come last.
int writeResults(const Settings& s, frame::OutputSet& outputs, const maps::Drawn& figure,
                 const Comparison& c, const ForceComparison& forces, const SearchResult* search,
                 const Map& model, const Map& film, const Field& modelField,
                 const Carried& carried, int threads) {
  if (!outputs.openOrSay()) return maps::openFailure;
  if (!maps::writeDrawn(outputs.stream("-o"), figure, threads)) {
    std::printf("Failure writing file %s\n", s.picture);
    return maps::writeFailure;
  }
  if (s.json != nullptr)
    writeJson(outputs.stream("-json"), c, forces, search, {model.figures, model.force},
              {film.figures, film.force}, s.modelUnit.name);
  if (s.csv != nullptr)
    writeCsv(outputs.stream("-csv"), modelField, carried, s.filmMask != nullptr);
  if (!outputs.commitOrSay()) return maps::writeFailure;
  std::printf("picture written to file : %s (%s)\n", s.picture, maps::sizeText(figure).c_str());
  if (s.json != nullptr) std::printf("figures written to file : %s\n", s.json);
  if (s.csv != nullptr) std::printf("bins written to file : %s\n", s.csv);
  return maps::ok;
}

// With the film's footprint, the film at each bin on it is its mean over
// the part on the film, as the figures take it.
Carried onFilmOnly(Carried carried, bool footprint) {
  if (!footprint) return carried;
  for (std::size_t i = 0; i < carried.value.size(); ++i) {
    if (!(carried.cover[i] >= kFilmContactPart)) continue;
    carried.value[i] /= carried.cover[i];
    carried.contact[i] /= carried.cover[i];
  }
  return carried;
}

}  // namespace

// The stages of a run; main adds the reading of the command line, the check
// of the inputs and of standard output.
int compareMaps(const Settings& s, const Inputs& in, int threads, Outcome* outcome) {
  echo(s);
  // Outputs that clash are refused before the long part of the run.
  frame::OutputSet outputs;
  outputs.add("-o", s.picture);
  outputs.add("-json", s.json);
  outputs.add("-csv", s.csv);
  if (!outputs.checkOrSay()) return maps::openFailure;
  if (std::strcmp(s.modelUnit.name, s.filmUnit.name) != 0) {
    std::printf(
        "The model's lengths are in %s, the film's in %s; give -filmpixel (and -pixel) in one "
        "unit, e.g. -filmpixel 0.0846667 %s for a scan at 300 dpi\n",
        s.modelUnit.name, s.filmUnit.name, s.modelUnit.name);
    return unitsDiffer;
  }

  Map model, film;
  int status = maps::guarded(
      [&] {
        return loadMap(in.model, s.model, s.modelDeck, s.modelUnit, s.pressureUnit,
                       "-threshold", s.modelThresholdGiven, s.modelThreshold, threads, model);
      },
      [&] { std::printf("the map of %s", s.model); });
  if (status != maps::ok) return status;
  // A limit the contact cannot lie below would clip every contact pressure
  // to one value and leave nothing for the search to align.
  if (s.limitGiven && !(s.limit > model.figures.threshold)) {
    std::printf("-limit %.6g is at or below the model's contact threshold %.6g: every contact "
                "pressure lies above it; give a detection limit above the threshold\n",
                s.limit, model.figures.threshold);
    return maps::usageShown;
  }
  maps::FilmMask mask;
  mask.in = in.mask;
  mask.path = s.filmMask;
  const bool footprint = s.filmMask != nullptr;
  status = maps::guarded(
      [&] {
        return loadMap(in.film, s.film, s.filmDeck, s.filmUnit, s.pressureUnit,
                       "-filmthreshold", s.filmThresholdGiven, s.filmThreshold, threads, film,
                       footprint ? &mask : nullptr);
      },
      [&] { std::printf("the map of %s", s.film); });
  if (status != maps::ok) return status;

  std::printf("\nAveraging the film down to the model's bins ...\n");
  const double limit = s.limitGiven ? s.limit : std::numeric_limits<double>::infinity();
  Field modelField, filmField;
  Raster filmAtBins;
  int kx = 1, ky = 1;
  status = maps::guarded(
      [&] {
        modelField = compareField(model.grid, model.figures.threshold, s.modelUnit.length, limit,
                                  threads);
        // The film's grid is done with (its figures and force are had).
        filmField = compareField(std::move(film.grid), film.figures.threshold, s.filmUnit.length,
                                 std::numeric_limits<double>::infinity(), threads);
        filmField.footprint = footprint;
        kx = boxFactor(filmField.dx, modelField.dx);
        ky = boxFactor(filmField.dy, modelField.dy);
        filmAtBins = boxAverage(filmField, kx, ky, threads);
        return maps::ok;
      },
      [&] { std::printf("the film's averages at the model's bins"); });
  if (status != maps::ok) return status;
  std::printf("boxes of %d x %d film nodes, %.6g x %.6g %s\n", kx, ky, filmAtBins.dx, filmAtBins.dy,
              s.modelUnit.name);

  const bool searched = s.align == Align::automatic;
  SearchResult search;
  if (searched) {
    std::printf("\nAligning the film onto the model ...\n");
    status = maps::guarded(
        [&] {
          search = alignFilm(modelField, filmField, filmAtBins, s.sides, threads);
          return maps::ok;
        },
        [&] { std::printf("the alignment's search"); });
    if (status != maps::ok) return status;
    printSearch(search, s.modelUnit);
    if (!search.ok) {
      std::printf("The alignment failed: %s; no comparison\n", search.failure.c_str());
      return optimiserFailure;
    }
  }

  std::printf("\nComparing the maps ...\n");
  Comparison c;
  // The film at the model's bins under the transform: the comparison's and
  // the files'.
  Carried atBins;
  status = maps::guarded(
      [&] {
        atBins = carry(modelField, filmAtBins, search.best, threads);
        c = compare(modelField, filmAtBins, atBins, search.best, searched, model.figures,
                    film.figures, threads);
        return maps::ok;
      },
      [&] { std::printf("the comparison"); });
  if (status != maps::ok) return status;
  if (c.covered == 0) {
    std::printf("The film covers none of the model's bins%s; check -pixel and -filmpixel\n",
                s.align == Align::none ? " as placed (try -align auto)" : "");
    return noOverlap;
  }
  const ForceComparison forces = compareForces(model.force, film.force, search.best);
  printComparison(c, forces, film.figures, s.modelUnit, s.limitGiven, s.limit,
                  modelField.aboveLimit, model.figures.contactCells,
                  model.figures.contactArea / model.figures.contactCells);

  std::printf("\nWriting results ...\n");
  Carried carried;
  status = maps::guarded(
      [&] {
        carried = onFilmOnly(std::move(atBins), footprint);
        return maps::ok;
      },
      [&] { std::printf("the film at the model's bins"); });
  if (status != maps::ok) return status;
  PanelOptions panels;
  panels.aligned = s.align == Align::automatic;
  panels.unit = s.modelUnit;
  panels.footprint = footprint;
  std::copy(s.titles, s.titles + 3, panels.titles);
  panels.pressureUnit = s.pressureUnit;
  maps::Drawn figure;
  maps::Print print = s.print;
  print.threads = threads;
  status = maps::guarded(
      [&] { return drawPanels(model.grid, modelField, carried, panels, print, figure); },
      [&] { std::printf("the picture of three panels of %d x %d bins", model.grid.nx,
                        model.grid.ny); });
  if (status != maps::ok) return status;
  if (outcome != nullptr)
    *outcome = Outcome{c, forces, searched, search.hasRunnerUp, search.runnerUp,
                       search.runnerUpRms, search.rms, model.figures, film.figures,
                       model.force, film.force};
  return maps::guarded(
      [&] {
        return writeResults(s, outputs, figure, c, forces, searched ? &search : nullptr, model,
                            film, modelField, carried, threads);
      },
      [&] { std::printf("writing the files of the comparison"); });
}

void writeOutcome(maps::JsonWriter& json, const Outcome& outcome, const char* unit) {
  SearchResult search;
  search.hasRunnerUp = outcome.hasRunnerUp;
  search.runnerUp = outcome.runnerUp;
  search.runnerUpRms = outcome.runnerUpRms;
  search.rms = outcome.rms;
  writeFigures(json, outcome.comparison, outcome.forces, outcome.searched ? &search : nullptr,
               {outcome.modelFigures, outcome.modelForce}, {outcome.filmFigures, outcome.filmForce},
               unit);
}

}  // namespace match
