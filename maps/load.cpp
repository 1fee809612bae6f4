#include "load.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "deckfile.h"
#include "deckparse.h"

namespace maps {

// One pass over the file: the decks are found and, as they go by, the one
// asked for (or, without a number, every one, keeping the last complete)
// is read onto its grid, its lines kept until the choice is made.
Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber) {
  std::printf("\nReading deck of %s ...\n", path);
  std::rewind(in);
  deck::LineReader reader(in);
  DeckTracker tracker(false);  // without counts: data lines change nothing
  struct Attempt {
    std::string log;
    std::unique_ptr<DeckParser> parser;
    Status status = ok;
  };
  Attempt current, kept;
  int line = 0;
  while (reader.next()) {
    ++line;
    // Most lines are node or shell records of the open deck; such a line
    // is data, which a tracker that does not count passes over.
    if (current.parser && current.parser->takeRecord(line, reader.text())) continue;
    const LineKind kind = kindOf(reader.text());
    const DeckTracker::Step step = tracker.take(line, reader.text(), kind);
    if (step.endedIncomplete) current.parser.reset();
    if (step.opened) {
      const int number = static_cast<int>(tracker.decks().size());
      current.parser.reset();
      current.log.clear();
      // The number of grid nodes is known only at the deck's end; without
      // it the node list grows as it is read.
      if (wanted == 0 || number == wanted)
        current.parser = std::make_unique<DeckParser>(number, path, 0, &current.log);
    }
    if (step.inDeck && current.parser) current.parser->take(line, reader.text(), kind);
    if (step.endedComplete && current.parser) {
      current.status = current.parser->finish();
      kept = std::move(current);
      current = Attempt{};
    }
  }
  tracker.finish(line);
  Status status = readFailureOf(in, path);
  if (status != ok) return status;
  const int index = pickDeck(tracker.decks(), wanted, path, status);
  if (index < 0) return status;
  deckNumber = index + 1;
  std::fputs(kept.log.c_str(), stdout);
  if (kept.status == ok) grid = std::move(kept.parser->grid());
  return kept.status;
}

Status loadAndMeasure(FILE* in, const char* path, int wanted, const LengthUnit& unit,
                      const char* option, double threshold, Grid& grid, Figures& figures,
                      int& deckNumber, bool& disc, FilmMask* mask) {
  Status status = loadGrid(in, path, wanted, grid, deckNumber);
  if (status != ok) return status;
  disc = isDiscDeck(grid);
  printGrid(grid, unit, disc);
  // An area beyond the range of doubles is refused, never printed as "inf".
  if (!std::isfinite((grid.dx * unit.length) * (grid.dy * unit.length))) {
    printAreaOverflow("area of a cell", deckNumber, path, 0, grid, unit);
    return notFinite;
  }
  if (mask != nullptr) {
    FootprintRead read = readFootprint(mask->in, mask->path, grid, deckNumber, path);
    if (read.status != ok) return read.status;
    if (!std::isfinite(filmArea(read.footprint, grid, unit.length))) {
      printAreaOverflow("film footprint's area", deckNumber, path,
                        static_cast<long long>(read.footprint.onFilm), grid, unit);
      return notFinite;
    }
    mask->footprint = std::move(read.footprint);
    printFootprint(mask->footprint, grid, mask->path, unit.length, unit.name);
    grid = offFilmMarked(grid, mask->footprint);
  }

  std::printf("\nComputing figures ...\n");
  const double used = option != nullptr ? threshold : defaultThreshold(disc);
  status = computeFigures(grid, used, unit.length, deckNumber, path, figures);
  if (status != ok) return status;
  if (!std::isfinite(figures.contactArea)) {
    printAreaOverflow("contact area", deckNumber, path, figures.contactCells, grid, unit);
    return notFinite;
  }
  if (!std::isfinite(figures.meanContact)) {
    printForceOverflow("mean contact pressure", deckNumber, path, figures, grid, unit);
    return notFinite;
  }
  printFigures(figures, grid, unit, option != nullptr ? option : defaultThresholdOrigin(disc));
  return ok;
}

}  // namespace maps
