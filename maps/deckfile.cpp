#include "deckfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <new>

#include "deckparse.h"
#include "frame.h"

namespace maps {

ReaderThreads::ReaderThreads(int threads) : threads_(std::max(threads, 1)) {
  lost_.assign(static_cast<std::size_t>(threads_), -1);
  try {
    workers_.reserve(static_cast<std::size_t>(threads_ - 1));
    for (std::size_t t = 1; t < lost_.size(); ++t) workers_.emplace_back(&ReaderThreads::serve, this, t);
  } catch (const std::system_error&) {
    // out of threads: the passes on those started
  } catch (const std::bad_alloc&) {
    // out of memory for a thread's stack: the same
  }
}

ReaderThreads::~ReaderThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ReaderThreads::take(std::size_t worker) {
  for (int i = next_++; i < count_; i = next_++) {
    try {
      call_(work_, i);
    } catch (const std::bad_alloc&) {
      lost_[worker] = i;
      return;
    }
  }
}

void ReaderThreads::serve(std::size_t worker) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || pass_ != seen; });
    if (stop_) return;
    seen = pass_;
    lock.unlock();
    take(worker);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void ReaderThreads::run(int count, void (*call)(const void*, int), const void* work) {
  const bool shared = !workers_.empty() && count > 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
    work_ = work;
    count_ = count;
    next_ = 0;
    std::fill(lost_.begin(), lost_.end(), -1);
    if (shared) {
      busy_ = workers_.size();
      ++pass_;
    }
  }
  if (shared) wake_.notify_all();
  take(0);
  if (shared) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
  }
  // What the threads that stopped left, on the caller's thread alone.
  for (int i : lost_) {
    if (i >= 0) call(work, i);
  }
  for (int i = next_++; i < count; i = next_++) call(work, i);
}

LineBlocks::LineBlocks(FILE* in, std::size_t blockSize, bool readAhead, std::size_t firstBlock)
    : in_(in),
      block_(std::max<std::size_t>(blockSize, 1)),
      first_(firstBlock != 0 ? firstBlock : block_),
      readAhead_(readAhead) {
  struct stat st;
  const int fd = fileno(in);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fileSize_ = static_cast<long long>(st.st_size);
}

LineBlocks::~LineBlocks() {
  if (ahead_.joinable()) ahead_.join();
}

void LineBlocks::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  const std::size_t grown = std::max(bytes, capacity_ + capacity_ / 2);
  std::unique_ptr<char[]> more(new char[grown]);
  if (held_ > 0) std::memcpy(more.get(), data_.get(), held_);
  data_ = std::move(more);
  capacity_ = grown;
}

bool LineBlocks::take(std::size_t got, std::size_t asked, bool error) {
  held_ += got;
  if (got < asked) {
    if (error) {
      failed_ = true;
      return false;
    }
    atEnd_ = true;
  }
  return true;
}

void LineBlocks::readAhead() {
  if (!readAhead_ || atEnd_) return;
  const std::size_t rest = held_ - size_;
  const std::size_t wanted = rest + block_ + 1;
  if (spareCapacity_ < wanted) {
    // A little more than this read needs: the start of the line behind a
    // block differs from block to block, and a buffer made anew for each
    // few bytes more is a block of fresh pages to fault in.
    spare_.reset();
    spareCapacity_ = 0;
    spare_.reset(new char[wanted + wanted / 16]);
    spareCapacity_ = wanted + wanted / 16;
  }
  try {
    ahead_ = std::thread([this, rest] {
      aheadGot_ = std::fread(spare_.get() + rest, 1, block_, in_);
      aheadError_ = std::ferror(in_) != 0;
    });
  } catch (const std::system_error&) {
    // no thread to read ahead: next() reads
  }
}

bool LineBlocks::next() {
  if (failed_) return false;
  if (size_ < held_) data_[size_] = saved_;
  const std::size_t rest = held_ - size_;
  bool read = false;  // this block's read is made
  if (ahead_.joinable()) {
    // The read made ahead lies behind room for the start of the line
    // behind the block handed out.
    ahead_.join();
    if (rest > 0) std::memcpy(spare_.get(), data_.get() + size_, rest);
    std::swap(data_, spare_);
    std::swap(capacity_, spareCapacity_);
    held_ = rest;
    size_ = 0;
    if (!take(aheadGot_, block_, aheadError_)) return false;
    read = true;
  } else {
    if (rest > 0) std::memmove(data_.get(), data_.get() + size_, rest);
    held_ = rest;
  }
  size_ = 0;
  std::size_t searched = 0;  // bytes already known to hold no line end
  for (;;) {
    if (!read && !atEnd_) {
      const std::size_t asked = first_ != 0 ? first_ : block_;
      first_ = 0;
      reserve(held_ + asked + 1);
      const std::size_t got = std::fread(data_.get() + held_, 1, asked, in_);
      if (!take(got, asked, std::ferror(in_) != 0)) return false;
    }
    read = false;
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
    readAhead();
    return true;
  }
}

long long LineBlocks::bytesBehind() const {
  return fileSize_ < 0 ? -1 : std::max(0LL, fileSize_ - consumed_);
}

std::size_t blockSizeFor(int threads) {
  return static_cast<std::size_t>(std::clamp(threads, 1, 16)) * (4u << 20);
}

std::size_t firstBlockFor(std::size_t blockSize) {
  return std::min(blockSize, std::max<std::size_t>(blockSize / 8, 1u << 20));
}

std::vector<DeckSpan> findDecks(FILE* in, int threads) {
  try {
    std::rewind(in);
    LineBlocks blocks(in, blockSizeFor(threads));
    DeckWalk walk(-1);
    ReaderThreads team(threads);
    while (blocks.next()) walk.take(scanPieces(blocks.begin(), blocks.end(), 4 * threads, team), nullptr);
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
