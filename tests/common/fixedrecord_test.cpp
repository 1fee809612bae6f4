#include "fixedrecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Records of each kind in the random rounds (fast enough for the sanitizer build too).
constexpr int kRecords = 50000;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A line reader's buffer: the text and its NUL, then what an earlier,
// longer line left there (record characters that would make a record of a
// shorter text if a reader looked past its end).
struct ReaderBuffer {
  static constexpr std::size_t kSize = 1000;
  char bytes[kSize];
  explicit ReaderBuffer(const char* text) {
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = i % 8 == 7 ? '5' : ' ';
    std::memcpy(bytes, text, std::strlen(text) + 1);
  }
};

// The C library's reading of a node line, field by field.
// Whether each field of a record written with `width` columns begins with
// a space, as the fields read here do.
bool spaced(const char* line, int width, int fields) {
  for (int k = 0; k < fields; ++k) {
    if (line[k * width] != ' ') return false;
  }
  return true;
}

bool libraryNode(const char* text, int& n, double v[3]) {
  return std::sscanf(text, "%d%lf%lf%lf", &n, &v[0], &v[1], &v[2]) == 4;
}

// A real of random size, up to one that fills its "%16.8lf" field (and is
// then no longer read here), with every eighth decimal.
double randomReal(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> digits(0, 6);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double v = unit(rng) * std::pow(10.0, digits(rng));
  switch (rng() % 8) {
    case 0: return std::round(v * 1e8) / 1e8;  // a decimal that prints exactly
    case 1: return 0.0;
    case 2: return -0.0;
    default: return v;
  }
}

// An integer of random size, now and then one that fills its "%8d" field.
int randomInt(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> digits(0, 7);
  std::uniform_int_distribution<int> any(-99999999, 99999999);
  const int n = any(rng);
  return n % static_cast<int>(std::pow(10.0, digits(rng) + 1));
}

TEST(FixedRecord, NodeLinesAsTheLibraryReadsThem) {
  std::mt19937_64 rng(11);
  char line[200];
  int read = 0;
  for (int i = 0; i < kRecords; ++i) {
    const int n = randomInt(rng);
    std::snprintf(line, sizeof line, "%8d%16.8lf%16.8lf%16.8lf\n", n, randomReal(rng),
                  randomReal(rng), randomReal(rng));
    int got = 0, want = 0;
    double g[3], w[3];
    const bool shaped = line[0] == ' ' && spaced(line + 8, 16, 3);
    ASSERT_EQ(fixedrecord::readNode(line, got, g), shaped) << line;
    if (!shaped) continue;
    ++read;
    ASSERT_TRUE(libraryNode(line, want, w));
    ASSERT_EQ(got, want) << line;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(g[k], w[k])) << line << " field " << k;
  }
  EXPECT_GT(read, kRecords / 2);  // most records are of the written shape
}

TEST(FixedRecord, ResultLinesAsTheLibraryReadsThem) {
  std::mt19937_64 rng(13);
  char line[200];
  int read = 0;
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(line, sizeof line, "%8d%16.8lf\n", randomInt(rng), randomReal(rng));
    int got = 0, want = 0;
    double g = 0.0, w = 0.0;
    const bool shaped = line[0] == ' ' && line[8] == ' ';
    ASSERT_EQ(fixedrecord::readResult(line, got, g), shaped) << line;
    if (!shaped) continue;
    ++read;
    ASSERT_EQ(std::sscanf(line, "%d%lf", &want, &w), 2) << line;
    ASSERT_EQ(got, want) << line;
    ASSERT_TRUE(sameBits(g, w)) << line;
  }
  EXPECT_GT(read, kRecords / 2);
}

// A result record read here is the whole line; near spellings are left to
// the general reader and store nothing.
TEST(FixedRecord, ResultSpellingsReadExactlyOrLeftAlone) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"       7      0.00012500\n", true},
      {"       7      0.00012500", true},
      {"       7     -0.00000000\r\n", true},
      {"      -1 999999.99999999\n", true},
      {"       7      0.00012500 $ note\n", false},
      {"       7      0.00012500*\n", false},
      {"       7      0.00012500      1.00000000\n", false},  // a node-like line
      {"       7      0.0001250\n", false},
      {"       7      0.000125001\n", false},
      {"       7     1.25000e-04\n", false},
      {"       7             nan\n", false},
      {"       7 99999999.99999999\n", false},  // wider than its field
      {"1234567812.00000000\n", false},
      {"       7\n", false},
      {"*NODAL_RESULTS\n", false},
      {"$       7      0.00012500\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    int n = 5;
    double v = 5.0;
    const bool read = fixedrecord::readResult(c.text, n, v);
    EXPECT_EQ(read, c.read) << c.text;
    if (read) {
      int wn = 0;
      double w = 0.0;
      ASSERT_EQ(std::sscanf(c.text, "%d%lf", &wn, &w), 2) << c.text;
      EXPECT_EQ(n, wn) << c.text;
      EXPECT_TRUE(sameBits(v, w)) << c.text;
    } else {
      EXPECT_EQ(n, 5) << c.text;
      EXPECT_EQ(v, 5.0) << c.text;
    }
  }
}

TEST(FixedRecord, ShellAndThicknessLinesAsTheLibraryReadsThem) {
  std::mt19937_64 rng(12);
  char line[200];
  for (int i = 0; i < kRecords; ++i) {
    int v[6];
    for (int& x : v) x = randomInt(rng);
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n", v[0], v[1], v[2], v[3], v[4], v[5]);
    int got[6];
    const bool shellShaped = spaced(line, 8, 6);
    ASSERT_EQ(fixedrecord::readShell(line, got), shellShaped) << line;
    int inBuffer[6];
    ASSERT_EQ(fixedrecord::readShell(ReaderBuffer(line).bytes, inBuffer, ReaderBuffer::kSize), shellShaped) << line;
    if (shellShaped) {
      for (int k = 0; k < 6; ++k) ASSERT_EQ(got[k], v[k]) << line;
      for (int k = 0; k < 6; ++k) ASSERT_EQ(inBuffer[k], v[k]) << line;
    }

    double t[4];
    for (double& x : t) x = randomReal(rng);
    std::snprintf(line, sizeof line, "%16.8lf%16.8lf%16.8lf%16.8lf", t[0], t[1], t[2], t[3]);
    double g[4];
    const bool shaped = spaced(line, 16, 4);
    ASSERT_EQ(fixedrecord::readThickness(line, g), shaped) << line;
    if (!shaped) continue;
    const char* p = line;
    for (int k = 0; k < 4; ++k) {
      char* end = nullptr;
      const double w = std::strtod(p, &end);
      ASSERT_TRUE(sameBits(g[k], w)) << line << " field " << k;
      p = end;
    }
  }
}

// Texts near the written layout: each is either read here or left to the
// general reader, and what is read equals the library's values.
TEST(FixedRecord, OddSpellingsAreReadExactlyOrLeftAlone) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"       1      0.50000000     -1.25000000      0.00000000\n", true},
      {"       1      0.50000000     -1.25000000      0.00000000", true},    // last line, no end
      {"       1      0.50000000     -1.25000000      0.00000000\r\n", true},
      {"       1      0.50000000     -1.25000000      0.00000000 $ note\n", false},
      {"       1      0.50000000     -1.25000000      0.00000000 \n", false},
      {"      -0     -0.00000000     -0.00000000     -0.00000000\n", true},
      {" 9999999 999999.99999999-99999.99999999     -0.00000001\n", false},  // no space between
      {"12345678      0.50000000     -1.25000000      0.00000000\n", false},  // full int field
      {"       1      0.500000001    -1.25000000      0.00000000\n", false},  // nine decimals
      {"       1       0.5000000     -1.25000000      0.00000000\n", false},  // seven decimals
      {"       1      0.50000000     -1.25000000      0.000000001\n", false}, // digit beyond
      {"       1      0.50000000     -1.25000000      0.00000000e5\n", false},
      {"       1      0.50000000     -1.25000000      0.00000000.\n", false},
      {"       1     +0.50000000     -1.25000000      0.00000000\n", false},
      {"       1     -.50000000      -1.25000000      0.00000000\n", false},
      {"       1      5.0000e+00     -1.25000000      0.00000000\n", false},
      {"       1             inf     -1.25000000      0.00000000\n", false},
      {"       1      0.50000000     -1.25000000\n", false},                  // three fields
      {"       1      0.50000000     -1.2500", false},                        // cut short
      {"\t      1      0.50000000     -1.25000000      0.00000000\n", false},
      {"     1 2      0.50000000     -1.25000000      0.00000000\n", false},
      {"        \n", false},
      {"", false},
      {"       -      0.50000000     -1.25000000      0.00000000\n", false},
      {"       1      0.5 000000     -1.25000000      0.00000000\n", false},
      {"       1    12 4.50000000     -1.25000000      0.00000000\n", false},
  };
  for (const Case& c : cases) {
    int n = 7;
    double v[3] = {7.0, 7.0, 7.0};
    const bool read = fixedrecord::readNode(c.text, n, v);
    EXPECT_EQ(read, c.read) << c.text;
    if (read) {
      int wn = 0;
      double w[3];
      ASSERT_TRUE(libraryNode(c.text, wn, w)) << c.text;
      EXPECT_EQ(n, wn) << c.text;
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(sameBits(v[k], w[k])) << c.text;
    } else {
      EXPECT_EQ(n, 7) << c.text;  // nothing stored
      for (double x : v) EXPECT_EQ(x, 7.0) << c.text;
    }
  }
}

TEST(FixedRecord, ShellAndThicknessSpellingsLeftToTheGeneralReader) {
  struct Case {
    const char* text;
    bool shell;  // else a thickness line
    bool read;
  } cases[] = {
      {"       1       2       3       4       5\n", true, false},  // five fields
      {"       1       2       3       4       5       67\n", true, false},  // a digit beyond
      {"       1       2       3       4       5      6.\n", true, false},
      {"       1       2       3       4       5 1234567\r\n", true, true},
      {"       1       2       3       4       5 1234567\t", true, false},
      {"       1       2       3       4       512345678\n", true, false},
      {"      0.32750000      0.32750000      0.32750000\n", false, false},
      {"      0.32750000      0.32750000      0.32750000      0.3275000\n", false, false},
      {"      0.32750000     -0.32750000      1.00000001    500.00000000\n", false, true},
      // Texts that end before a record is whole, in a buffer that goes on.
      {"       1       2       3       4       5", true, false},
      {"       1       2       3       4       5      ", true, false},
      {"       1       2       3       4       5       6\r", true, true},
      {"", true, false},
  };
  for (const Case& c : cases) {
    int v[6] = {0, 0, 0, 0, 0, 0}, w[6] = {0, 0, 0, 0, 0, 0};
    double t[4] = {0, 0, 0, 0}, u[4] = {0, 0, 0, 0};
    const bool read = c.shell ? fixedrecord::readShell(c.text, v) : fixedrecord::readThickness(c.text, t);
    EXPECT_EQ(read, c.read) << c.text;
    if (c.shell) {  // the same from a reader's buffer, unmeasured
      const ReaderBuffer b(c.text);
      int inBuffer[6] = {0, 0, 0, 0, 0, 0};
      EXPECT_EQ(fixedrecord::readShell(b.bytes, inBuffer, ReaderBuffer::kSize), c.read) << c.text;
      EXPECT_EQ(std::memcmp(inBuffer, v, sizeof v), 0) << c.text;
    }
    if (!read) continue;
    if (c.shell) {
      ASSERT_EQ(std::sscanf(c.text, "%d%d%d%d%d%d", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 6);
    } else {
      ASSERT_EQ(std::sscanf(c.text, "%lf%lf%lf%lf", &u[0], &u[1], &u[2], &u[3]), 4);
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k], w[k]) << c.text;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(sameBits(t[k], u[k])) << c.text;
  }
}

}  // namespace

namespace {

// What the C library says: the record is read, and printing its values
// again gives its fields back, character for character.
bool libraryPrintsShellBack(const char* text) {
  int v[6];
  if (std::sscanf(text, "%d%d%d%d%d%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  int read[6];
  if (!fixedrecord::readShell(text, read)) return false;
  char again[100];
  std::snprintf(again, sizeof again, "%8d%8d%8d%8d%8d%8d", v[0], v[1], v[2], v[3], v[4], v[5]);
  return std::strncmp(again, text, 48) == 0 && std::strlen(again) == 48;
}

bool libraryPrintsThicknessBack(const char* text) {
  double t[4];
  if (std::sscanf(text, "%lf%lf%lf%lf", &t[0], &t[1], &t[2], &t[3]) != 4) return false;
  double read[4];
  if (!fixedrecord::readThickness(text, read)) return false;
  char again[400];
  std::snprintf(again, sizeof again, "%16.8lf%16.8lf%16.8lf%16.8lf", t[0], t[1], t[2], t[3]);
  return std::strncmp(again, text, 64) == 0 && std::strlen(again) == 64;
}

// A field of `width` with a random spelling: leading zeros, a minus before
// zeros, no space in front, a stray character, and plain printed ones.
std::string randomSpelling(std::mt19937_64& rng, std::size_t width, bool real) {
  const char* zeros[] = {"", "", "", "0", "00", "000"};
  const char* lead = zeros[rng() % 6];
  const unsigned number = static_cast<unsigned>(rng() % 1000000);
  char text[64];
  int n = std::snprintf(text, sizeof text, "%s%s", rng() % 4 == 0 ? "-" : "", lead);
  if (lead[0] == '\0' || rng() % 2 == 0) n += std::snprintf(text + n, sizeof text - 40, "%u", number);
  if (real) {
    n += std::snprintf(text + n, sizeof text - 40, ".%08u", static_cast<unsigned>(rng() % 100000000));
    if (rng() % 10 == 0) text[n - 1 - static_cast<int>(rng() % 8)] = 'x';
  }
  std::string digits(text);
  if (rng() % 12 == 0) digits[rng() % digits.size()] = '+';
  // Too long for the field: its last characters (the first then is no space).
  if (digits.size() > width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace

// Whether a copy may take a record's text as it is: only when printing its
// values gives the same characters.
TEST(FixedRecord, PrintedRecordsAreThoseThatPrintBack) {
  struct Case {
    const char* text;
    bool shell;  // else a thickness line
    bool printed;
  } cases[] = {
      {"       1       2       3       4       5 1234567\n", true, true},
      {"       1       2       3       4       5 1234567", true, true},  // last line, no end
      {"       1       2       3       4       5 1234567\r\n", true, true},
      {"      -1       0      -5 -999999       0       7\n", true, true},
      {"       1       2       3       4       5      07\n", true, false},  // leading zero
      {"       1       2       3       4       5      00\n", true, false},
      {"       1       2       3      -0       5       7\n", true, false},  // "-0" prints "0"
      {"       1       2       3     -07       5       7\n", true, false},
      {"       1       2       3       4       5       7 \n", true, false},  // read by neither
      {"      0.32750000     -0.32750000      1.00000001 999999.00000000\n", false, true},
      {"      0.00000000     -0.00000000     -0.50000000     12.00000000\r\n", false, true},
      {"      0.00000000     -0.00000000     -0.50000000     12.00000000", false, true},
      {"     00.32750000      0.32750000      1.00000001    500.00000000\n", false, false},
      {"      0.32750000     -00.3275000      1.00000001    500.00000000\n", false, false},
      {"      0.32750000      0.32750000      1.00000001    012.00000000\n", false, false},
      {"      0.32750000      0.32750000      1.00000001   -012.00000000\n", false, false},
      {"      0.32750000      0.32750000      1.00000001   500.000000000\n", false, false},
      {"       1       2       3       4       5", true, false},  // cut short
      {"      0.32750000      0.32750000      1.00000001", false, false},
  };
  for (const Case& c : cases) {
    const ReaderBuffer b(c.text);
    if (c.shell) {
      EXPECT_EQ(fixedrecord::printedShell(c.text), c.printed) << c.text;
      EXPECT_EQ(fixedrecord::printedShell(b.bytes, ReaderBuffer::kSize), c.printed) << c.text;
      EXPECT_EQ(libraryPrintsShellBack(c.text), c.printed) << c.text;
    } else {
      EXPECT_EQ(fixedrecord::printedThickness(c.text), c.printed) << c.text;
      EXPECT_EQ(fixedrecord::printedThickness(b.bytes, ReaderBuffer::kSize), c.printed) << c.text;
      EXPECT_EQ(libraryPrintsThicknessBack(c.text), c.printed) << c.text;
    }
  }

  // Random spellings against the library's answer.
  std::mt19937_64 rng(17);
  for (int i = 0; i < kRecords; ++i) {
    std::string shell, thickness;
    for (int k = 0; k < 6; ++k) shell += randomSpelling(rng, 8, false);
    for (int k = 0; k < 4; ++k) thickness += randomSpelling(rng, 16, true);
    shell += "\n";
    thickness += "\n";
    const bool printsBack = libraryPrintsShellBack(shell.c_str());
    ASSERT_EQ(fixedrecord::printedShell(shell.c_str()), printsBack) << shell;
    ASSERT_EQ(fixedrecord::printedShell(ReaderBuffer(shell.c_str()).bytes, ReaderBuffer::kSize), printsBack)
        << shell;
    ASSERT_EQ(fixedrecord::printedThickness(thickness.c_str()),
              libraryPrintsThicknessBack(thickness.c_str()))
        << thickness;
  }
}
