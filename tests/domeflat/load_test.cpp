// The node-index list and the two loaders.
#include <gtest/gtest.h>

#include "cloud.h"
#include "hemisphere.h"
#include "node_list.h"

namespace {

using cloudtest::textStream;
using domeflat::Hemisphere;
using domeflat::NodeList;

// Every index the list hands out, up to its end.
std::vector<int> indexesOf(const std::string& text, std::string* printed = nullptr, int* init = nullptr) {
  auto f = textStream(text);
  NodeList list;
  // The capture spans both init and next, because a list can also be refused while its indexes are
  // being handed out.
  testing::internal::CaptureStdout();
  const int status = list.init(f.get());
  std::vector<int> out;
  // next returns 0 at the end of the list, so 0 can't be an index. The cap of 1000 keeps a list
  // that never ends from hanging the test.
  for (int v = list.next(); v != 0 && out.size() < 1000; v = list.next()) out.push_back(v);
  const std::string said = testing::internal::GetCapturedStdout();
  if (printed) *printed = said;
  if (init) *init = status;
  return out;
}

// Text before the first number is skipped. A dash, a colon and a dot each join two numbers into a
// range, so 1.3 yields 1, 2, 3 and not a decimal; 20,21 gives 20 and 21 whether the comma
// separates or joins.
TEST(NodeList, HandsOutIndexesAndRanges) {
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"*KEYWORD\n3 7-9 12\n", {3, 7, 8, 9, 12}},
      {"title line\n  header two\n 5\n6\n", {5, 6}},
      {"10:12 20,21 1.3\n", {10, 11, 12, 20, 21, 1, 2, 3}},
      {"4 $ word 5- 6\n", {4, 5, 6}},  // words skipped; "5-" is the single index 5
      {"000000000000000000000000007-00000000000000000000009 2\n", {7, 8, 9, 2}},  // read whole
      {"7\n", {7}},
      {"7 3 5\n", {7, 3, 5}},  // order kept, not sorted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexesOf(c.text), c.want) << c.text;
  }
}

// The 0 is handed out once and isn't sticky: further calls count from 1 up to 9, the end of the
// last range. A caller therefore has to stop at the first 0, or it takes these numbers for wanted
// indexes.
TEST(NodeList, AfterItsEndCountsOnFromOneToTheLastRangeEnd) {
  auto f = textStream("5 7-9\n");
  NodeList list;
  list.init(f.get());
  std::vector<int> got;
  // Fourteen calls are four indexes, the 0, and the nine numbers after it.
  for (int i = 0; i < 14; ++i) got.push_back(list.next());
  EXPECT_EQ(got, (std::vector<int>{5, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// init tells an empty file (-1) from one without any number (-2). A downward range isn't an init
// error: init returns 0, index 1 is still handed out, and then the list ends at 9-7, so 12 doesn't
// appear.
TEST(NodeList, ReportsListsWithoutNumbersAndDownwardRanges) {
  struct Case {
    const char* text;
    int init;
    std::vector<int> want;
    const char* printed;
  } cases[] = {
      {"", -1, {}, "Failed to read first line of fnodes file\n"},
      {"header\n$ only words\n", -2, {}, "Reached end of fnodes file before finding a node\n"},
      {"1 9-7 12\n", 0, {1}, "Range 9-7 in the node list runs downward\n"},
  };
  for (const auto& c : cases) {
    std::string printed;
    // 99 is none of the expected codes, so a status that was never passed back would fail the
    // comparison.
    int init = 99;
    EXPECT_EQ(indexesOf(c.text, &printed, &init), c.want) << c.text;
    EXPECT_EQ(init, c.init) << c.text;
    EXPECT_EQ(printed, c.printed) << c.text;
  }
}

// Each coordinate is derived from the node number, which lets a test tell which node ended up at
// an index: node 103 has x 103.5, y 206 and z -103. LoadNodes recognises these decks by their
// first two lines, so the heading can't change on its own.
std::string nodeDeck(const std::vector<int>& numbers) {
  std::string d = "*KEYWORD\n$ title\n*NODE\n";
  for (int n : numbers) {
    char line[128];
    std::snprintf(line, sizeof line, "%8d%16.8f%16.8f%16.8f\n", n, n + 0.5, 2.0 * n, -1.0 * n);
    d += line;
  }
  return d + "*END\n";
}

// Both ends are included; a start above the end gives an empty vector.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// One run of loadNodes. nodeStart is the deck number that belongs to index 0, and numNodes is how
// many nodes the model asks for. List entries count from 1 relative to nodeStart, so entry 3 with
// nodeStart 101 means node 101 + 3 - 1 = 103.
struct LoadCase {
  const char* name;
  std::string deck;
  const char* list;  // null: no list
  int nodeStart;
  int numNodes;
  bool ok;
  std::vector<int> stored;  // node numbers expected at indexes 0, 1, ...
  std::string printed;
};

// The deck is read once, front to back, while the loader waits for one particular number. With 4
// missing, nodes 5 and 6 pass by unused; with the list 3 5 4 6, node 4 is already behind when its
// turn comes. Starting at 2147483647 leaves no int for a second node, so that row ends with 1 of
// 2.
TEST(LoadNodes, StoresTheWantedNodesInOrder) {
  const LoadCase cases[] = {
      {"all", nodeDeck(range(1, 100)), nullptr, 1, 100, true, range(1, 100), " Found 100 nodes in k file\n"},
      {"from 11", nodeDeck(range(1, 100)), nullptr, 11, 90, true, range(11, 100), " Found 90 nodes in k file\n"},
      {"stops when full", nodeDeck(range(1, 100)), nullptr, 1, 10, true, range(1, 10),
       " Found 10 nodes in k file\n"},
      {"gap", nodeDeck({1, 2, 3, 5, 6}), nullptr, 1, 5, false, {1, 2, 3},
       " Found 3 nodes in k file\n Warning-Only found 3 of 5 nodes\n"},
      {"list", nodeDeck(range(101, 120)), "*KEYWORD\n3 7-9 12\n", 101, 5, true, {103, 107, 108, 109, 112},
       " Found 5 nodes in k file\n"},
      {"list backwards", nodeDeck(range(1, 20)), "3 5 4 6\n", 1, 4, false, {3, 5},
       " Found 2 nodes in k file\n Warning-Only found 2 of 4 nodes\n"},
      {"list refused", nodeDeck(range(1, 20)), "2 9-7\n", 1, 4, false, {2},
       "Range 9-7 in the node list runs downward\n"},
      {"list without numbers", nodeDeck(range(1, 20)), "words\n", 1, 1, false, {},
       "Reached end of fnodes file before finding a node\n Found 0 nodes in k file\n"
       " Warning-Only found 0 of 1 nodes\n"},
      {"comments and keyword", "*NODE\n1 1 1 1\n$ a * comment\n2 2 2 2\n*ELEMENT\n3 3 3 3\n", nullptr, 1, 3,
       false, {1, 2}, " Found 2 nodes in k file\n Warning-Only found 2 of 3 nodes\n"},
      {"longer keyword and free format", "$ title\n  *NODE_EXTRA\n1\t1.5e+01 2 3\n", nullptr, 1, 1, true, {1},
       " Found 1 nodes in k file\n"},
      // The search stops at a comment naming the keyword; the real keyword
      // line then ends that block.
      {"comment names the block", "$ *NODE here\n*NODE\n1 1 1 1\n", nullptr, 1, 1, false, {},
       " Found 0 nodes in k file\n Warning-Only found 0 of 1 nodes\n"},
      {"empty file", "", nullptr, 1, 1, false, {}, "Failed to read first line of fk (.k) file\n"},
      {"no block", "*KEYWORD\n1 2 3 4\n", nullptr, 1, 1, false, {},
       "Reached end of fk (.k) file before finding nodes\n"},
      {"empty line", "*NODE\n1 1 1 1\n\n2 2 2 2\n", nullptr, 1, 2, false, {1}, "Error reading node number.\n"},
      {"short line", "*NODE\n1 1 1\n", nullptr, 1, 1, false, {}, "Error reading node values.\n"},
      {"number past int", "*NODE\n2147483647 1 1 1\n", nullptr, 2147483647, 2, false, {},
       " Found 1 nodes in k file\n Warning-Only found 1 of 2 nodes\n"},
  };
  for (const auto& c : cases) {
    Hemisphere m(c.numNodes, c.nodeStart, 1, 1, 0, 0, 0);
    auto fk = textStream(c.deck);
    // Without a list the loader takes consecutive numbers from nodeStart on.
    cloudtest::Stream fnn = c.list ? textStream(c.list) : cloudtest::Stream();
    testing::internal::CaptureStdout();
    const bool ok = m.loadNodes(fk.get(), fnn.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    // Runs after failed loads too: nodes stored before the stop stay in place, at the indexes they
    // were given.
    for (size_t i = 0; i < c.stored.size(); ++i) {
      const int n = c.stored[i];
      const int at = static_cast<int>(i);
      // This row is picked out by the word "free" in its name, so renaming it sends it to the
      // checks below, where it fails: its x is 1.5e+01, not the node number.
      if (std::string(c.name).find("free") != std::string::npos) {
        EXPECT_EQ(m.x[at], 15.0);
        continue;
      }
      // Decks from nodeDeck are known by their opening lines and can be checked in all three
      // coordinates. The hand-written ones use the node number itself as x.
      if (c.deck.rfind("*KEYWORD\n$ title", 0) == 0) {
        EXPECT_EQ(m.x[at], n + 0.5) << c.name << " index " << i;
        EXPECT_EQ(m.y[at], 2.0 * n) << c.name << " index " << i;
        EXPECT_EQ(m.z[at], -1.0 * n) << c.name << " index " << i;
      } else {
        EXPECT_EQ(m.x[at], static_cast<double>(n)) << c.name << " index " << i;
      }
    }
  }
}

// Writes no closing keyword, so a row can choose whether the block ends at *END or at the end of
// the file. With the default value node n carries 2.5 + n, which makes node 1 read 3.5.
std::string resultDeck(int from, int to, double value = 2.5) {
  std::string d = "*KEYWORD\n*NODAL_RESULTS\n";
  for (int n = from; n <= to; ++n) d += std::to_string(n) + " " + std::to_string(value + n) + "\n";
  return d;
}

// Pressures below 0.000001 are raised to it, while 0.0000015 is kept. A keyword that comes too
// early still gets the count printed before the failure, but a file that simply ends is reported
// as a read error. Reading stops once every node has its value, so a broken line after the last
// one does no harm.
TEST(LoadPressures, FillsOnePressurePerNode) {
  struct Case {
    const char* name;
    std::string deck;
    const char* list;
    int pressureStart;
    int numNodes;
    bool ok;
    std::vector<double> want;
    std::string printed;
  } cases[] = {
      {"all", resultDeck(1, 500) + "*END\n", nullptr, 1, 500, true, {3.5, 4.5}, " Found pressures for 500 nodes.\n"},
      {"from 1001", resultDeck(1, 1100), nullptr, 1001, 3, true, {1003.5, 1004.5, 1005.5},
       " Found pressures for 3 nodes.\n"},
      {"floor", "*NODAL_RESULTS\n1 0.0\n$ skipped\n2 -3.2\n3 0.0000015\n4 0.000001\n", nullptr, 1, 4, true,
       {0.000001, 0.000001, 0.0000015, 0.000001}, " Found pressures for 4 nodes.\n"},
      {"keyword early", resultDeck(1, 120) + "*END\n", nullptr, 1, 200, false, {},
       " Found pressures for 120 nodes.\nFailed to find all 200 pressures\n"},
      {"file ends", resultDeck(1, 120), nullptr, 1, 200, false, {}, "Couldn't read pressure for node # 120\n"},
      {"broken line behind", resultDeck(1, 3) + "garbage\n", nullptr, 1, 3, true, {}, " Found pressures for 3 nodes.\n"},
      {"list", resultDeck(1, 30), "hdr\n3 7-9\n", 11, 4, true, {15.5, 19.5, 20.5, 21.5},
       " Found pressures for 4 nodes.\n"},
      {"no block", "*KEYWORD\n1 2\n", nullptr, 1, 1, false, {},
       "Reached end of fp (pressure) file before finding pressures\n"},
      {"empty", "", nullptr, 1, 1, false, {}, "Failed to read first line of fin (pressure) file\n"},
      {"bad number", "*NODAL_RESULTS\n\n", nullptr, 1, 1, false, {}, "Error reading node number.\n"},
      {"bad value", "*NODAL_RESULTS\n1 x\n", nullptr, 1, 1, false, {}, "Error reading pressure value.\n"},
  };
  for (const auto& c : cases) {
    // The model's own first node stays 1 while pressureStart varies, since the pressure file may
    // number its nodes differently. With pressureStart 11, list entry 3 is node 11 + 3 - 1 = 13,
    // whose pressure is 15.5.
    Hemisphere m(c.numNodes, 1, 1, 1, 0, 0, 0);
    auto fp = textStream(c.deck);
    cloudtest::Stream fpn = c.list ? textStream(c.list) : cloudtest::Stream();
    testing::internal::CaptureStdout();
    const bool ok = m.loadPressures(fp.get(), fpn.get(), c.pressureStart);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    // Compares only as many leading values as the row gives, so two values are enough for 500
    // nodes and the failing rows give none.
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(m.pressure[static_cast<int>(i)], c.want[i]) << c.name << " index " << i;
  }
}

}  // namespace
