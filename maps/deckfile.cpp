#include "deckfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "deckparse.h"
#include "frame.h"

namespace maps {

LineBlocks::LineBlocks(FILE* in, std::size_t blockSize) : in_(in), block_(std::max<std::size_t>(blockSize, 1)) {
  struct stat st;
  const int fd = fileno(in);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fileSize_ = static_cast<long long>(st.st_size);
}

void LineBlocks::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  const std::size_t grown = std::max(bytes, capacity_ + capacity_ / 2);
  std::unique_ptr<char[]> more(new char[grown]);
  if (held_ > 0) std::memcpy(more.get(), data_.get(), held_);
  data_ = std::move(more);
  capacity_ = grown;
}

bool LineBlocks::next() {
  if (failed_) return false;
  if (size_ < held_) data_[size_] = saved_;
  // The start of the line behind the block handed out moves to the front.
  held_ -= size_;
  if (held_ > 0) std::memmove(data_.get(), data_.get() + size_, held_);
  size_ = 0;
  std::size_t searched = 0;  // bytes already known to hold no line end
  for (;;) {
    if (!atEnd_) {
      reserve(held_ + block_ + 1);
      const std::size_t got = std::fread(data_.get() + held_, 1, block_, in_);
      held_ += got;
      if (got < block_) {
        if (std::ferror(in_) != 0) {
          failed_ = true;
          return false;
        }
        atEnd_ = true;
      }
    }
    const void* last = memrchr(data_.get() + searched, '\n', held_ - searched);
    if (last != nullptr) {
      size_ = static_cast<std::size_t>(static_cast<const char*>(last) - data_.get()) + 1;
    } else if (atEnd_) {
      size_ = held_;  // the last line, without its line end (or nothing)
    } else {
      searched = held_;  // a line longer than a block: read on
      continue;
    }
    if (size_ == 0) return false;
    // A NUL behind the block stops the readers there; the byte it covers
    // is kept aside (it starts the next line, or is the room kept for it).
    reserve(held_ + 1);
    saved_ = data_[size_];
    data_[size_] = '\0';
    consumed_ += static_cast<long long>(size_);
    return true;
  }
}

long long LineBlocks::bytesBehind() const {
  return fileSize_ < 0 ? -1 : std::max(0LL, fileSize_ - consumed_);
}

std::size_t blockSizeFor(int threads) {
  return static_cast<std::size_t>(std::clamp(threads, 1, 16)) * (4u << 20);
}

std::vector<DeckSpan> findDecks(FILE* in, int threads) {
  try {
    std::rewind(in);
    LineBlocks blocks(in, blockSizeFor(threads));
    DeckWalk walk(-1);
    while (blocks.next()) walk.take(scanPieces(blocks.begin(), blocks.end(), 4 * threads, threads), nullptr);
    walk.tracker().finish(walk.lines());
    return walk.tracker().decks();
  } catch (const std::bad_alloc&) {
    // Short of memory on several threads: again on one, which holds less.
    if (threads <= 1) throw;
  }
  return findDecks(in, 1);
}

Status readFailureOf(FILE* in, const char* path) {
  if (std::ferror(in) == 0) return ok;
  frame::reportReadFailure(path);
  return readFailure;
}

void listDecks(const std::vector<DeckSpan>& decks, const char* path) {
  std::printf("decks of %s : %zu\n", path, decks.size());
  for (std::size_t i = 0; i < decks.size(); ++i) {
    const DeckSpan& d = decks[i];
    std::printf("deck %zu : lines %d to %d, %s, %d nodes, %d shells\n", i + 1, d.firstLine,
                d.lastLine, d.complete ? "complete" : "incomplete (no *END line)", d.nodes,
                d.shells);
  }
}

int pickDeck(const std::vector<DeckSpan>& decks, int wanted, const char* path, Status& problem) {
  const int count = static_cast<int>(decks.size());
  if (wanted > 0) {
    if (wanted > count) {
      std::printf("There is no deck %d in %s: it holds %d\n", wanted, path, count);
      problem = noSuchDeck;
      return -1;
    }
    const DeckSpan& span = decks[static_cast<size_t>(wanted - 1)];
    if (!span.complete) {
      std::printf("Deck %d of %s (lines %d to %d) is incomplete: it has no *END line\n", wanted,
                  path, span.firstLine, span.lastLine);
      problem = incompleteDeck;
      return -1;
    }
    std::printf("deck %d of %d, lines %d to %d of %s\n", wanted, count, span.firstLine,
                span.lastLine, path);
    return wanted - 1;
  }
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    const DeckSpan& span = decks[static_cast<size_t>(i)];
    if (span.complete) {
      chosen = i;
    } else {
      std::printf(" Warning-deck %d of %s (lines %d to %d) is incomplete (no *END line) and is passed over\n",
                  i + 1, path, span.firstLine, span.lastLine);
    }
  }
  if (chosen < 0) {
    std::printf("No complete deck (*KEYWORD ... *END) in %s\n", path);
    problem = noSuchDeck;
    return -1;
  }
  const DeckSpan& span = decks[static_cast<size_t>(chosen)];
  std::printf("deck %d of %d, lines %d to %d of %s\n", chosen + 1, count, span.firstLine,
              span.lastLine, path);
  return chosen;
}

}  // namespace maps
