// Reading the pressure deck of a file that may hold several appended decks,
// each from a "*KEYWORD" line to an "*END" line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "status.h"

namespace maps {

// Where one deck stands in its file (line numbers count the file's lines
// from 1, whatever their length).
struct DeckSpan {
  int firstLine = 0;      // the "*KEYWORD" line
  int lastLine = 0;       // the "*END" line, or the deck's last line when incomplete
  bool complete = false;  // ended by "*END"
  // What the deck holds, as readGrid takes it: the data lines of the
  // node block that comes last before the first shell block (without a shell
  // block, of the last node block), and the shells (connectivity and
  // thickness line pairs, an unpaired line counted as one) of the first
  // shell block.
  int nodes = 0;
  int shells = 0;
};

// Threads kept for a reader's passes over its blocks (several a block), so
// that each pass does not start and end threads of its own. A pass runs
// work(i) for i in [0, count) as frame::parallelFor runs it: each index
// once, the next to the first thread free; a thread that could not start
// leaves its share to the others, and one whose work(i) runs out of memory
// (std::bad_alloc) stops, its index run again on the caller's thread alone
// once the others are done (where a std::bad_alloc reaches the caller). One
// pass at a time.
class ReaderThreads {
 public:
  // `threads` counts the caller's: the others are started here.
  explicit ReaderThreads(int threads);
  ReaderThreads(const ReaderThreads&) = delete;
  ReaderThreads& operator=(const ReaderThreads&) = delete;
  ~ReaderThreads();
  // The threads asked for (those that started may be fewer).
  int threads() const { return threads_; }
  template <class Work>
  void parallelFor(int count, const Work& work) {
    run(count, [](const void* w, int i) { (*static_cast<const Work*>(w))(i); }, &work);
  }

 private:
  void run(int count, void (*call)(const void*, int), const void* work);
  void serve(std::size_t worker);
  // Takes indices until none is left, or until work(i) runs out of memory
  // (i kept for the caller).
  void take(std::size_t worker);

  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  std::uint64_t pass_ = 0;  // counts the passes begun
  std::size_t busy_ = 0;    // workers not yet done with the pass
  void (*call_)(const void*, int) = nullptr;
  const void* work_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::vector<int> lost_;   // by thread (the caller's first), the index it stopped at, or -1
};

// Reads a file from its start in large blocks of whole lines, with fread
// (a read error stays on the stream, as a line reader would leave it). A
// line of any length stays whole: a block grows until it holds the line's
// end. Each block is followed by a NUL byte, so that a reader that stops at
// a line end or a NUL never reads past it.
class LineBlocks {
 public:
  // `blockSize` bytes are asked for a read (at least 1), `firstBlock` for
  // the file's first (0: `blockSize`), so that the work on the first block
  // starts soon and the reads behind it overlap it. With `readAhead`, the
  // next block's read is made on a thread of its own while the caller
  // works on the block handed out (the same blocks, the same reads).
  LineBlocks(FILE* in, std::size_t blockSize, bool readAhead = false, std::size_t firstBlock = 0);
  LineBlocks(const LineBlocks&) = delete;
  LineBlocks& operator=(const LineBlocks&) = delete;
  ~LineBlocks();
  // The next block: whole lines, the last of the file without its line end
  // when it has none. False at the end of the file or at a read error
  // (failed()), after which it stays false. Throws std::bad_alloc when no
  // room for a block can be had.
  bool next();
  bool failed() const { return failed_; }
  const char* begin() const { return data_.get(); }
  const char* end() const { return data_.get() + size_; }
  // The bytes of the file behind the current block, when the file is a
  // regular one whose size is known, else -1 (an estimate: the file may grow).
  long long bytesBehind() const;

 private:
  void reserve(std::size_t bytes);
  // `got` bytes read behind those held (an `error` on the stream): false
  // after a read error; a short read meets the end of the file.
  bool take(std::size_t got, std::size_t asked, bool error);
  // Starts the read of the next block behind room for the rest of this one.
  void readAhead();

  FILE* in_;
  std::size_t block_;
  std::size_t first_;  // the bytes asked for by the file's first read, then 0
  bool readAhead_;
  std::thread ahead_;
  std::unique_ptr<char[]> spare_;  // where the read ahead goes
  std::size_t spareCapacity_ = 0;
  std::size_t aheadGot_ = 0;
  bool aheadError_ = false;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;  // the block handed out
  std::size_t held_ = 0;  // bytes read, the block and the start of the line behind it
  long long fileSize_ = -1;
  char saved_ = '\0';     // the byte under the NUL behind the block
  long long consumed_ = 0;  // bytes of the file up to the end of the current block
  bool atEnd_ = false;
  bool failed_ = false;
};

// The bytes a reader asks for at a time on `threads` threads: a piece of a
// few MiB for each, so that the pieces are parsed side by side.
std::size_t blockSizeFor(int threads);

// The bytes of a file's first read before blocks of `blockSize`: an eighth,
// at least 1 MiB (never more than a block), so that the threads start on
// the file soon instead of waiting for a whole first block.
std::size_t firstBlockFor(std::size_t blockSize);

// Finds the decks of `in`, read from its start (on `threads` threads, with
// the same result for any count). A "*KEYWORD" line met while a deck is
// open ends that deck as incomplete; so does the end of the file. Comment
// lines ("$") never open or close a deck; lines outside decks are passed
// over. Short of memory on several threads, it reads the file again on
// one; throws std::bad_alloc when out of memory there too.
std::vector<DeckSpan> findDecks(FILE* in, int threads = 1);

// After a reader reported the end of `in`: readFailure after printing
// "Failure reading file %s\n" when the stream's error flag is set (the read
// failed), else ok.
Status readFailureOf(FILE* in, const char* path);

// Prints one line per deck of `decks` (its number, lines, whether it is
// complete, its node and shell counts) under a line naming `path`.
void listDecks(const std::vector<DeckSpan>& decks, const char* path);

// Picks the deck to read: `wanted` (1-based) when positive, else the last
// complete deck, and prints which one. Returns the index into `decks`, or
// -1 after printing why there is none (status `problem`): no complete deck,
// no deck of that number, or the deck asked for is incomplete. In the
// default case incomplete decks are reported as warnings.
int pickDeck(const std::vector<DeckSpan>& decks, int wanted, const char* path, Status& problem);

struct GridNode {
  int number;
  double x, y, z;
};

struct PressureShell {
  int number;
  int node[4];
  double pressure[4];
};

// A whole deck in memory, for building a grid at once (buildGrid).
struct PressureDeck {
  std::vector<GridNode> nodes;       // the last "*NODE" block before the shells
  std::vector<PressureShell> shells; // the first "*ELEMENT_SHELL_THICKNESS" block
  int ignoredShellBlocks = 0;        // shell blocks behind the first
};

}  // namespace maps
