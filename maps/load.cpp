#include "load.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "deckfile.h"
#include "deckparse.h"

namespace maps {

namespace {

// A block of the file scanned, walked and parsed: what the deck's parser
// takes next.
struct Batch {
  std::vector<DeckWalk::Item> items;
  // The record lists of the block before, emptied, for this block's
  // segments: memory the process has already touched, with no page faults
  // to make and no unmapping to tell the other threads of.
  std::vector<std::vector<GridNode>> nodeLists;
  std::vector<std::vector<PressureShell>> shellLists;
};

// The items of the block taken before let go, their record lists kept.
void keepLists(Batch& batch) {
  for (DeckWalk::Item& item : batch.items) {
    DeckSegment& s = item.segment;
    if (s.nodes.capacity() > 0) {
      s.nodes.clear();
      batch.nodeLists.push_back(std::move(s.nodes));
    }
    if (s.shells.capacity() > 0) {
      s.shells.clear();
      batch.shellLists.push_back(std::move(s.shells));
    }
  }
  batch.items.clear();
}

// The lists kept go to the new block's segments of nodes and of shells;
// those left over are let go (the node block has ended, say).
void handOutLists(Batch& batch) {
  for (DeckWalk::Item& item : batch.items) {
    DeckSegment& s = item.segment;
    if (item.keyword) continue;
    if (s.role == DeckSegment::Role::nodes && !batch.nodeLists.empty()) {
      s.nodes = std::move(batch.nodeLists.back());
      batch.nodeLists.pop_back();
    } else if (s.role == DeckSegment::Role::shells && !batch.shellLists.empty()) {
      s.shells = std::move(batch.shellLists.back());
      batch.shellLists.pop_back();
    }
  }
  batch.nodeLists.clear();
  batch.shellLists.clear();
}

// Reads, scans, walks and parses the next block into `batch`; false at the
// end of the file or at a read error (blocks.failed()). Without `estimate`
// the node list is given no room beyond the nodes read.
bool nextBatch(LineBlocks& blocks, DeckWalk& walk, const char* path, ReaderThreads& team, bool estimate,
               Batch& batch) {
  keepLists(batch);
  if (!blocks.next()) return false;
  // Four pieces a thread: a thread held up elsewhere holds up little of the block.
  walk.take(scanPieces(blocks.begin(), blocks.end(), 4 * team.threads(), team), &batch.items);
  handOutLists(batch);
  parseSegments(batch.items, path, team);
  // The node list's room: a segment's nodes for each of its bytes, over the
  // rest of the file.
  const long long behind = blocks.bytesBehind();
  for (DeckWalk::Item& item : batch.items) {
    DeckSegment& s = item.segment;
    s.expectedNodes = s.nodes.size();
    if (estimate && !item.keyword && behind > 0 && !s.nodes.empty()) {
      const double rest = static_cast<double>(blocks.end() - s.begin) + static_cast<double>(behind);
      s.expectedNodes = static_cast<std::size_t>(std::min(
          1e9, static_cast<double>(s.nodes.size()) * rest / static_cast<double>(s.end - s.begin)));
    }
  }
  return true;
}

// The deck asked for (or, without a number, every one, keeping the last
// complete) takes the items in turn, its lines kept until the choice is made.
class Taker {
 public:
  // The records are taken on the threads of `team`.
  Taker(const char* path, int wanted, ReaderThreads& team) : path_(path), wanted_(wanted), team_(team) {}
  void take(Batch& batch) {
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
      if (!batch.items[i].keyword) {
        // The segments up to the next keyword line, at once.
        run_.clear();
        for (; i < batch.items.size() && !batch.items[i].keyword; ++i) run_.push_back(&batch.items[i].segment);
        if (current_.parser) current_.parser->takeSegments(run_);
        if (i == batch.items.size()) break;
      }
      const DeckWalk::Item& keyword = batch.items[i];
      const DeckTracker::Step& step = keyword.step;
      if (step.endedIncomplete) current_.parser.reset();
      if (step.opened) {
        current_.parser.reset();
        current_.log.clear();
        if (wanted_ == 0 || keyword.deck == wanted_)
          current_.parser = std::make_unique<DeckParser>(keyword.deck, path_, 0, &current_.log,
                                                         team_.threads(), &team_);
      }
      if (step.inDeck && current_.parser) current_.parser->takeKeyword(keyword.text.c_str());
      if (step.endedComplete && current_.parser) {
        current_.status = current_.parser->finish();
        kept_ = std::move(current_);
        current_ = Attempt{};
      }
    }
  }
  // The deck chosen: its lines printed, its grid moved to `grid`.
  Status give(Grid& grid) {
    std::fputs(kept_.log.c_str(), stdout);
    if (kept_.status == ok) grid = std::move(kept_.parser->grid());
    return kept_.status;
  }

 private:
  struct Attempt {
    std::string log;
    std::unique_ptr<DeckParser> parser;
    Status status = ok;
  };
  const char* path_;
  int wanted_;
  ReaderThreads& team_;
  Attempt current_, kept_;
  std::vector<const DeckSegment*> run_;
};

// One pass over the file, block by block: each block's pieces are scanned
// side by side, the walk cuts them into segments in the file's order, the
// segments are parsed side by side, and the deck's parser takes them in
// turn. On more than one thread the next block is read and parsed while the
// parser takes the one before. Throws std::bad_alloc when out of memory.
Status readGrid(FILE* in, const char* path, int wanted, int threads, bool estimate,
                std::size_t blockSize, std::size_t firstBlock, Grid& grid, int& deckNumber) {
  std::rewind(in);
  const std::size_t block = blockSize != 0 ? blockSize : blockSizeFor(threads);
  LineBlocks blocks(in, block, threads > 1, firstBlock != 0 ? firstBlock : firstBlockFor(block));
  DeckWalk walk(wanted);
  // The parser's thread takes a batch on its threads while `threads`
  // others make the next; each keeps its threads from block to block.
  ReaderThreads takers(threads), makers(threads);
  Taker taker(path, wanted, takers);
  Batch current, next;
  bool more = nextBatch(blocks, walk, path, makers, estimate, current);
  while (more) {
    bool nextMore = false, outOfMemory = false;
    const auto make = [&] {
      try {
        nextMore = nextBatch(blocks, walk, path, makers, estimate, next);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    };
    std::thread maker;
    if (threads > 1) {
      try {
        maker = std::thread(make);
      } catch (const std::system_error&) {
        // no thread to spare: the batches one after the other
      } catch (const std::bad_alloc&) {
      }
    }
    try {
      taker.take(current);
    } catch (const std::bad_alloc&) {
      if (maker.joinable()) maker.join();
      throw;
    }
    if (maker.joinable()) maker.join();
    else make();
    if (outOfMemory) throw std::bad_alloc();
    std::swap(current, next);
    more = nextMore;
  }
  walk.tracker().finish(walk.lines());
  if (blocks.failed()) return readFailureOf(in, path);
  Status status = ok;
  const int index = pickDeck(walk.tracker().decks(), wanted, path, status);
  if (index < 0) return status;
  deckNumber = index + 1;
  return taker.give(grid);
}

}  // namespace

Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber, int threads,
                std::size_t blockSize, std::size_t firstBlock) {
  std::printf("\nReading deck of %s ...\n", path);
  // Short of memory (several threads hold blocks and records in flight,
  // and the node list's room is an estimate from the file's size), the
  // file is read again on one thread with no room beyond the nodes read:
  // nothing was printed yet, and that gives the same bytes.
  try {
    return readGrid(in, path, wanted, threads, true, blockSize, firstBlock, grid, deckNumber);
  } catch (const std::bad_alloc&) {
  }
  try {
    return readGrid(in, path, wanted, 1, false, blockSize, firstBlock, grid, deckNumber);
  } catch (const std::bad_alloc&) {
  }
  std::printf("Not enough memory for reading the decks of %s\n", path);
  return notEnoughMemory;
}

Status loadAndMeasure(FILE* in, const char* path, int wanted, const LengthUnit& unit,
                      const char* option, double threshold, Grid& grid, Figures& figures,
                      int& deckNumber, bool& disc, int threads, FilmMask* mask) {
  Status status = loadGrid(in, path, wanted, grid, deckNumber, threads);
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
  status = computeFigures(grid, used, unit.length, deckNumber, path, figures, threads);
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
