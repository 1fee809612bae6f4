#include "deck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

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

TEST(SeekBlock, FindsKeywordAnywhereInALine) {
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
  EXPECT_EQ(written([](FILE* f) { deck::writeNode(f, 7, 12.5, -0.0, 1e15); }),
            "       7     12.50000000     -0.00000000" + std::string("1000000000000000.00000000\n"));
  EXPECT_EQ(written([](FILE* f) { deck::writeShell(f, 1, 2, 3, -4, 123456789, 5); }),
            "       1       2       3      -4123456789       5\n");
  EXPECT_EQ(written([](FILE* f) { deck::writeThickness(f, 0.123456789, 0.3275, -2.5, 0.0); }),
            "      0.12345679      0.32750000     -2.50000000      0.00000000\n");
}

}  // namespace
