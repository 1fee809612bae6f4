// A read error is told apart from the end of the file, wherever in the
// file it strikes.
#define _GNU_SOURCE 1
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "load.h"

namespace {

// A stream over `text` whose reads fail once the reader's pass `failPass`
// (counted by rewinds, from 1) reaches byte `failAt`.
struct Failing {
  std::string text;
  int failPass = 1;
  std::size_t failAt = 0;
  std::size_t at = 0;
  int pass = 1;
};

ssize_t readFailing(void* cookie, char* buffer, size_t size) {
  Failing& f = *static_cast<Failing*>(cookie);
  if (f.pass == f.failPass && f.at >= f.failAt) return -1;
  std::size_t n = std::min(size, f.text.size() - f.at);
  if (f.pass == f.failPass) n = std::min(n, f.failAt - f.at);
  std::memcpy(buffer, f.text.data() + f.at, n);
  f.at += n;
  return static_cast<ssize_t>(n);
}

int seekFailing(void* cookie, off64_t* offset, int whence) {
  Failing& f = *static_cast<Failing*>(cookie);
  if (whence != SEEK_SET || *offset != 0) return -1;
  if (f.at != 0) ++f.pass;
  f.at = 0;
  return 0;
}

TEST(ReadFailure, EndsTheLoadWithItsLineAndStatus) {
  const std::string deck = fixtures::deckText(fixtures::plateDeck().nodes, fixtures::plateDeck().shells);
  struct Case {
    const char* name;
    int pass;
    std::size_t at;
  } cases[] = {{"first read", 1, 0}, {"middle of the deck", 1, deck.size() / 2},
               {"last bytes of the deck", 1, deck.size() - 3}};
  for (const auto& c : cases) {
    Failing f{deck, c.pass, c.at};
    cookie_io_functions_t io{readFailing, nullptr, seekFailing, nullptr};
    FILE* in = fopencookie(&f, "r", io);
    ASSERT_NE(in, nullptr);
    maps::Grid grid;
    int number = 0;
    testing::internal::CaptureStdout();
    const maps::Status s = maps::loadGrid(in, "p.k", 0, grid, number);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(in);
    EXPECT_EQ(s, maps::readFailure) << c.name << "\n" << out;
    EXPECT_NE(out.find("Failure reading file p.k\n"), std::string::npos) << c.name << "\n" << out;
  }
}

}  // namespace
