/*
 * Checks reading and writing of decks, in part against what the C library does with the same
 * bytes. The reading tests put text in a temporary file, or behind a stream whose reads can fail,
 * call next() until it gives false and compare what text() showed each time. seekBlock advances
 * the same reader and leaves it at the line it found. The writing tests send records to a memory
 * stream and compare the bytes with fixed text or with fprintf's.
 */
#include "deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Each text() is copied into a string before next() is called again. It is taken as a C string, so
// a piece ends at its first NUL.
std::vector<std::string> linesOf(const std::string& content) {
  testsupport::TempDir dir;
  dir.write("d.k", content);
  FILE* in = std::fopen(dir.file("d.k").c_str(), "r");
  deck::LineReader reader(in);
  std::vector<std::string> lines;
  while (reader.next()) lines.push_back(reader.text());
  std::fclose(in);
  return lines;
}

TEST(LineReader, KeepsLineEndsAndCutsLongLinesInto999CharacterPieces) {
  // 2500 splits into 999 + 999 + 502, and only the last of these pieces carries the line end.
  const std::string longLine(2500, 'a');
  const auto lines = linesOf("one\r\ntwo\n" + longLine + "\nlast");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "one\r\n");
  EXPECT_EQ(lines[1], "two\n");
  EXPECT_EQ(lines[2], std::string(999, 'a'));
  EXPECT_EQ(lines[3], std::string(999, 'a'));
  EXPECT_EQ(lines[4], std::string(502, 'a') + "\n");
  EXPECT_EQ(lines[5], "last");
}

// What plain fgets into a 1000-character buffer gives for each read, cut at
// the first NUL as the readers see it.
std::vector<std::string> linesByFgets(const std::string& content) {
  testsupport::TempDir dir;
  dir.write("d.k", content);
  FILE* in = std::fopen(dir.file("d.k").c_str(), "r");
  char line[1000];
  std::vector<std::string> lines;
  while (std::fgets(line, sizeof line, in) != nullptr) lines.push_back(line);
  std::fclose(in);
  return lines;
}

TEST(LineReader, ReadsAsFgetsDoesAtEveryLineLengthAndByte) {
  using namespace std::string_literals;
  // The lengths lie around the 999-character limit: 998 and a line end just fill a piece, 999
  // leave the line end as a piece of its own, 1000 leave one letter and the line end. The s suffix
  // keeps the bytes after a NUL.
  const std::string contents[] = {
      "",
      "\n",
      "\n\n\r\n",
      std::string(998, 'b') + "\n" + std::string(999, 'c') + "\n" + std::string(1000, 'd') + "\n",
      std::string(999, 'e'),
      std::string(1998, 'f') + "\nx",
      "ab\0cd\nxy\n"s,
      "\0\0\n\0"s,
      "*NODE\n       1      1.00000000\r\n$ c\x80\xff\n\x1a\n",
  };
  for (const auto& content : contents) {
    EXPECT_EQ(linesOf(content), linesByFgets(content)) << content.size();
  }
  // A NUL ends the text that the readers see; the read still runs to the line end.
  EXPECT_EQ(linesOf("ab\0cd\nxy\n"s), (std::vector<std::string>{"ab", "xy\n"}));
}

TEST(LineReader, KeepsTheLastLineAtTheEnd) {
  testsupport::TempDir dir;
  dir.write("d.k", "first\nlast");
  FILE* in = std::fopen(dir.file("d.k").c_str(), "r");
  deck::LineReader reader(in);
  EXPECT_STREQ(reader.text(), "");
  EXPECT_TRUE(reader.next());
  EXPECT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_STREQ(reader.text(), "last");
  EXPECT_FALSE(reader.failed());
  std::fclose(in);
}

// A stream that gives `data` in reads of at most `chunk` bytes and fails
// (EIO) the read number `failAt` once; the reads after it go on.
struct FailingSource {
  std::string data;
  std::size_t chunk;
  // Counted from 1, as `reads` is raised before it is compared; with 0 no read fails.
  int failAt;
  std::size_t at = 0;
  int reads = 0;
};

FILE* failingStream(FailingSource& source) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    auto* s = static_cast<FailingSource*>(cookie);
    if (++s->reads == s->failAt) {
      errno = EIO;
      return -1;
    }
    // Once all data is given the last term is 0, and a read of 0 bytes is the end of file to
    // stdio.
    const std::size_t n = std::min({size, s->chunk, s->data.size() - s->at});
    std::memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
  };
  // The stream keeps a pointer to `source`, which must therefore outlive it.
  return fopencookie(&source, "r", io);
}

TEST(LineReader, ReadErrorIsNoEndOfFileAndStopsTheReader) {
  // In chunks of 6 the 14 bytes arrive as "one\ntw", "o\nthre" and "e\n", and a fourth read finds
  // the end. When read 2 fails, "tw" has no rest, and it must not come out as a line.
  struct Case {
    const char* name;
    int failAt;
    std::vector<std::string> lines;  // read before next() gives false
  } cases[] = {
      {"first read", 1, {}},
      {"a middle read, inside a line", 2, {"one\n"}},
      {"the read that would find the end", 4, {"one\n", "two\n", "three\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingSource source{"one\ntwo\nthree\n", 6, c.failAt};
    FILE* in = failingStream(source);
    ASSERT_NE(in, nullptr);
    deck::LineReader reader(in);
    std::vector<std::string> lines;
    while (reader.next()) lines.push_back(reader.text());
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(reader.failed());
    // The stream would give data again: the reader does not take it.
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.failed());
    std::fclose(in);
  }
  FailingSource whole{"one\ntwo\n", 6, 0};
  FILE* in = failingStream(whole);
  deck::LineReader reader(in);
  EXPECT_EQ(deck::seekBlock(reader, "*NODE"), deck::Seek::ended);
  EXPECT_FALSE(reader.failed());
  std::fclose(in);
}

TEST(SeekBlock, FindsKeywordAnywhereInALine) {
  // The search is case-sensitive and matches inside a line, so comments and longer keywords such
  // as *NODES_EXTRA count as found.
  struct Case {
    const char* content;
    deck::Seek want;
    const char* line;
  } cases[] = {
      {"", deck::Seek::noLine, ""},
      {"*KEYWORD\n*END\n", deck::Seek::ended, ""},
      {"*KEYWORD\n   *NODE\n1 0 0 0\n", deck::Seek::found, "   *NODE\n"},
      {"$ *NODE comment\n", deck::Seek::found, "$ *NODE comment\n"},
      {"*NODES_EXTRA\n", deck::Seek::found, "*NODES_EXTRA\n"},
      {"*node\n", deck::Seek::ended, ""},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    dir.write("d.k", c.content);
    FILE* in = std::fopen(dir.file("d.k").c_str(), "r");
    deck::LineReader reader(in);
    EXPECT_EQ(deck::seekBlock(reader, "*NODE"), c.want) << c.content;
    if (c.want == deck::Seek::found) {
      EXPECT_STREQ(reader.text(), c.line);
    }
    std::fclose(in);
  }
}

// Returns the bytes a writer puts out. open_memstream sets `buf` and `size` at a flush or close,
// so the stream is closed before they are read; the buffer must then be freed here.
std::string written(void (*write)(FILE*)) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  write(out);
  std::fclose(out);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(Records, MatchTheirPrintfLayouts) {
  // A width is only a minimum: 1e15 takes 25 characters in a 16-column field and is not cut. In
  // the shell below, the nine digits of 123456789 run up against the -4.
  EXPECT_EQ(written([](FILE* f) { deck::writeNode(f, 7, 12.5, -0.0, 1e15); }),
            "       7     12.50000000     -0.00000000" + std::string("1000000000000000.00000000\n"));
  EXPECT_EQ(written([](FILE* f) { deck::writeShell(f, 1, 2, 3, -4, 123456789, 5); }),
            "       1       2       3      -4123456789       5\n");
  EXPECT_EQ(written([](FILE* f) { deck::writeThickness(f, 0.123456789, 0.3275, -2.5, 0.0); }),
            "      0.12345679      0.32750000     -2.50000000      0.00000000\n");
}

// The sanitizer build runs the same loop with fewer records.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRecords = 20000;
#else
constexpr int kRecords = 200000;
#endif

// Random records through the writers and through fprintf, written in turn
// with plain text and printf output on the same stream: the bytes and their
// order must be the same.
TEST(Records, RandomRecordsMatchFprintfAndKeepTheirPlaceInTheStream) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> coordinate(-2000.0, 2000.0);
  // The shift of 32 to 63 bits varies the size: 32 leaves a full-range int, 63 leaves 0 or -1.
  auto anyInt = [&rng] {
    const auto bits = rng();
    return static_cast<int>(static_cast<int64_t>(bits) >> (32 + (bits & 31)));
  };
  // Kind 0 gives plain coordinates, kind 1 scales them by 2^-70 to 2^69, kind 2 takes random bits
  // as a double. Infinities and NaNs stay in, but finite values from 1e40 up become 1.5, which
  // bounds the length of a field.
  auto anyReal = [&rng, &coordinate](int kind) {
    if (kind == 0) return coordinate(rng);
    if (kind == 1) return std::ldexp(coordinate(rng), static_cast<int>(rng() % 140) - 70);
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return std::fabs(v) < 1e40 || !std::isfinite(v) ? v : 1.5;
  };
  char* fastBuf = nullptr;
  char* plainBuf = nullptr;
  size_t fastSize = 0, plainSize = 0;
  FILE* fast = open_memstream(&fastBuf, &fastSize);
  FILE* plain = open_memstream(&plainBuf, &plainSize);
  for (int i = 0; i < kRecords; ++i) {
    const int kind = i % 3;
    const int a = anyInt(), b = anyInt(), c = anyInt(), d = anyInt(), e = anyInt(), f = anyInt();
    const double x = anyReal(kind), y = anyReal(kind), z = anyReal(kind), t = anyReal(kind);
    deck::writeNode(fast, a, x, y, z);
    std::fprintf(plain, "%8d%16.8lf%16.8lf%16.8lf\n", a, x, y, z);
    deck::writeShell(fast, a, b, c, d, e, f);
    std::fprintf(plain, "%8d%8d%8d%8d%8d%8d\n", a, b, c, d, e, f);
    deck::writeThickness(fast, x, y, z, t);
    std::fprintf(plain, "%16.8lf%16.8lf%16.8lf%16.8lf\n", x, y, z, t);
    // At i = 0, 1000, 2000 and so on other output goes in between. A writer that held records back
    // outside the stream's own buffer would show here as a wrong order.
    if (i % 1000 == 0) {
      deck::writeText(fast, "$ title *\n");
      std::fprintf(fast, "%d\n", i);
      std::fprintf(plain, "$ title *\n%d\n", i);
    }
  }
  std::fclose(fast);
  std::fclose(plain);
  const std::string fastText(fastBuf, fastSize), plainText(plainBuf, plainSize);
  std::free(fastBuf);
  std::free(plainBuf);
  ASSERT_EQ(fastText.size(), plainText.size());
  EXPECT_TRUE(fastText == plainText);
}

}  // namespace
