#include "load.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <new>

#include "deckfile.h"
#include "deckparse.h"

namespace maps {

namespace {

// One pass over the file, block by block: each block's pieces are scanned
// side by side, the walk cuts them into segments in the file's order, the
// segments are parsed side by side, and the deck asked for (or, without a
// number, every one, keeping the last complete) takes them in turn, its
// lines kept until the choice is made. Throws std::bad_alloc when out of
// memory.
Status readGrid(FILE* in, const char* path, int wanted, int threads, std::size_t blockSize,
                Grid& grid, int& deckNumber) {
  std::rewind(in);
  LineBlocks blocks(in, blockSize != 0 ? blockSize : blockSizeFor(threads));
  DeckWalk walk(wanted);
  struct Attempt {
    std::string log;
    std::unique_ptr<DeckParser> parser;
    Status status = ok;
  };
  Attempt current, kept;
  std::vector<DeckWalk::Item> items;
  while (blocks.next()) {
    items.clear();
    walk.take(scanPieces(blocks.begin(), blocks.end(), threads, threads), &items);
    parseSegments(items, path, threads);
    for (DeckWalk::Item& item : items) {
      if (!item.keyword) {
        if (!current.parser) continue;
        // The node list's room: the segment's nodes for each of its bytes,
        // over the rest of the file.
        const DeckSegment& s = item.segment;
        std::size_t expected = s.nodes.size();
        const long long behind = blocks.bytesBehind();
        if (behind > 0 && !s.nodes.empty()) {
          const double rest = static_cast<double>(blocks.end() - s.begin) + static_cast<double>(behind);
          expected = static_cast<std::size_t>(std::min(
              1e9, static_cast<double>(s.nodes.size()) * rest / static_cast<double>(s.end - s.begin)));
        }
        current.parser->takeSegment(s, expected);
        std::vector<GridNode>().swap(item.segment.nodes);
        std::vector<PressureShell>().swap(item.segment.shells);
        continue;
      }
      const DeckTracker::Step& step = item.step;
      if (step.endedIncomplete) current.parser.reset();
      if (step.opened) {
        current.parser.reset();
        current.log.clear();
        if (wanted == 0 || item.deck == wanted)
          current.parser = std::make_unique<DeckParser>(item.deck, path, 0, &current.log);
      }
      if (step.inDeck && current.parser) current.parser->takeKeyword(item.text.c_str());
      if (step.endedComplete && current.parser) {
        current.status = current.parser->finish();
        kept = std::move(current);
        current = Attempt{};
      }
    }
  }
  walk.tracker().finish(walk.lines());
  if (blocks.failed()) return readFailureOf(in, path);
  Status status = ok;
  const int index = pickDeck(walk.tracker().decks(), wanted, path, status);
  if (index < 0) return status;
  deckNumber = index + 1;
  std::fputs(kept.log.c_str(), stdout);
  if (kept.status == ok) grid = std::move(kept.parser->grid());
  return kept.status;
}

}  // namespace

Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber, int threads,
                std::size_t blockSize) {
  std::printf("\nReading deck of %s ...\n", path);
  try {
    return readGrid(in, path, wanted, threads, blockSize, grid, deckNumber);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for reading the decks of %s\n", path);
    return unreadableLine;
  }
}

Status loadAndMeasure(FILE* in, const char* path, int wanted, const LengthUnit& unit,
                      const char* option, double threshold, Grid& grid, Figures& figures,
                      int& deckNumber, bool& disc, int threads, FilmMask* mask) {
  Status status = loadGrid(in, path, wanted, grid, deckNumber, threads);
  if (status != ok) return status;
  disc = isDiscDeck(grid);
  printGrid(grid, unit, disc);
  if (mask != nullptr) {
    FootprintRead read = readFootprint(mask->in, mask->path, grid, deckNumber, path);
    if (read.status != ok) return read.status;
    mask->footprint = std::move(read.footprint);
    printFootprint(mask->footprint, grid, mask->path, unit.length, unit.name);
    grid = offFilmMarked(grid, mask->footprint);
  }

  std::printf("\nComputing figures ...\n");
  const double used = option != nullptr ? threshold : defaultThreshold(disc);
  status = computeFigures(grid, used, unit.length, deckNumber, path, figures);
  if (status != ok) return status;
  printFigures(figures, grid, unit, option != nullptr ? option : defaultThresholdOrigin(disc));
  return ok;
}

}  // namespace maps
