// Memo formatting and the grid deck writers against the C library: every
// counted number as snprintf's "%*lld", every field as "%16.8f", and whole
// grid blocks as fprintf writes them record by record.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid_deck.h"
#include "numfmt.h"

namespace {

// Each test gives the same values to the formatting code and to the C library and compares the two
// texts. The first three tests take single numbers and fields, mostly with printed() as the
// reference. The last one builds a whole deck twice from one set of inputs, through viaWriters and
// through viaFprintf, and compares the resulting strings. The random generators have fixed seeds,
// so a failing value comes back on the next run.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text past 1023 characters would be cut off. The longest one asked for here, 1e300 with eight
// decimals, takes 310.
std::string printed(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

TEST(CountingInt, EveryStepIsPrintfsText) {
  // Starts below zero, at carries and at the widths where the text grows,
  // up to and past the int range.
  const std::int64_t starts[] = {-1005, -12, -1, 0, 1, 8, 98, 9999990, 99999990, 999999990,
                                 INT_MAX - 5, 99999999999999990};
  for (int width : {0, 8, 12}) {
    for (std::int64_t start : starts) {
      numfmt::CountingInt n(start, width);
      // 1020 steps carry the start at -1005 across zero to 14, and 99999990 outgrows width 8 at
      // its tenth step, when it becomes 100000000.
      for (int step = 0; step < 1020; ++step) {
        const std::int64_t v = start + step;
        ASSERT_EQ(n.value(), v);
        // The text is taken by its length, not up to a terminator. The width is only a minimum, so
        // a longer number must come out whole.
        ASSERT_EQ(std::string(n.text(), static_cast<std::size_t>(n.length())),
                  printed("%*" PRId64, width, v))
            << "start " << start << " width " << width;
        n.next();
      }
    }
  }
}

TEST(FieldRow, FieldsAreFixed8AndRepeatsAreCopiedByBits) {
  std::mt19937_64 rng(16);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  numfmt::FieldRow row(16);
  std::vector<double> values;
  // Runs of one value, 0.0 against -0.0 (equal, not the same bits), NaNs of
  // both signs, infinities, wide values, and random ones.
  for (double v : {500.0, 500.0, 500.0, 0.0, -0.0, -0.0, 0.0, kNaN, -kNaN, kInf, -kInf, 1e-6, 1e-6, 1e300,
                   123456789.125, 0.000000005, 0.000000015})
    values.push_back(v);
  // Every fifth value repeats the one before it, so equal neighbours keep turning up among the
  // random values.
  for (int i = 0; i < 20000; ++i) values.push_back(i % 5 == 0 && !values.empty() ? values.back() : u(rng));
  for (double v : values) row.add(v);
  ASSERT_EQ(row.size(), static_cast<int>(values.size()));
  for (int k = 0; k < row.size(); ++k) {
    ASSERT_EQ(std::string(row.text(k), static_cast<std::size_t>(row.length(k))),
              printed("%16.8f", values[static_cast<std::size_t>(k)]))
        << "field " << k;
  }
  // Copies from another row; a later value equal to the copied one is
  // formatted, not taken for the copy.
  numfmt::FieldRow other(16);
  other.add(-0.0);
  row.clear();
  row.add(1.5);
  row.addFrom(other, 0);
  // 0.0 == -0.0 holds, so a comparison by value would reuse the copied text and its minus sign
  // here.
  row.add(0.0);
  EXPECT_EQ(std::string(row.text(0), 16) + std::string(row.text(1), 16) + std::string(row.text(2), 16),
            "      1.50000000     -0.00000000      0.00000000");
}

TEST(FieldPalette, FindsEveryValueByItsBits) {
  // The 256 calibrated values of a film, a duplicate, and both zeros.
  std::vector<double> values;
  // The values fall from 4.8665 to 0.3275 in steps of 0.0178, so they are not in ascending order.
  for (int b = 0; b < 256; ++b) values.push_back(static_cast<double>(256 - b) * 0.0178 + 0.3097);
  values.push_back(values[3]);
  values.push_back(0.0);
  values.push_back(-0.0);
  const numfmt::FieldPalette palette(values.data(), static_cast<int>(values.size()), 16);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int at = palette.find(values[k]);
    ASSERT_GE(at, 0) << k;
    // Comparing bytes tells 0.0 from -0.0. For the duplicate, either index would pass here.
    EXPECT_EQ(std::memcmp(&values[static_cast<std::size_t>(at)], &values[k], sizeof(double)), 0) << k;
    EXPECT_EQ(std::string(palette.fields().text(at), static_cast<std::size_t>(palette.fields().length(at))),
              printed("%16.8f", values[k]));
  }
  // The duplicate sits at index 256, and the first of two equal entries must win.
  EXPECT_EQ(palette.find(values[3]), 3);
  EXPECT_NE(palette.find(0.0), palette.find(-0.0));
  // A miss gives -1, even for the very next double above a stored value.
  for (double v : {0.3096, 1.0, kNaN, kInf, std::nextafter(values[7], 10.0)}) EXPECT_EQ(palette.find(v), -1) << v;
}

// A grid of values for the shell writer: runs, a few odd values, and with a
// palette of some of them.
struct GridCase {
  const char* what;
  int columns, rows;
  int firstNumber;  // of the first node
  // When false, the shell writer is never given the palette.
  bool palette;
};

std::string viaWriters(const GridCase& g, const std::vector<double>& xs, const std::vector<double>& ys,
                       const std::vector<double>& values, const std::vector<unsigned char>& parts,
                       const std::vector<double>& paletteValues) {
  char* buf = nullptr;
  std::size_t size = 0;
  // The buffer and size can be relied on only after a flush or fclose, and the caller must free
  // the buffer.
  FILE* out = open_memstream(&buf, &size);
  std::fputs("*KEYWORD\n", out);
  {
    // The inner scope destroys the sink before the next header goes to the same stream, so
    // anything written on destruction still lands ahead of it.
    griddeck::RecordSink sink(out);
    griddeck::GridNodeWriter nodes(sink, xs.data(), g.columns, g.firstNumber, 0.0);
    for (double y : ys) nodes.row(y);
  }
  std::fprintf(out, "%s\n", "*ELEMENT_SHELL_THICKNESS");
  {
    // Declared before the shell writer, which gets a pointer to it, so the palette is destroyed
    // after the writer.
    const numfmt::FieldPalette palette(paletteValues.data(), static_cast<int>(paletteValues.size()), 16);
    griddeck::RecordSink sink(out);
    griddeck::GridShellWriter shells(sink, g.columns, 1, g.firstNumber);
    if (g.palette) shells.usePalette(&palette);
    const std::size_t cols = static_cast<std::size_t>(g.columns);
    // A row of shells lies between two rows of nodes, so a grid with one row yields no shells.
    for (int j = 0; j + 1 < g.rows; ++j) {
      const std::size_t at = static_cast<std::size_t>(j) * cols;
      // Passes the values along both edges of the row but the parts of the first edge only. With 9
      // columns and j = 2, the values start at 18 and 27 and the parts at 18.
      shells.row(values.data() + at, values.data() + at + cols, parts.data() + at);
    }
  }
  std::fputs("*END\n", out);
  std::fclose(out);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

std::string viaFprintf(const GridCase& g, const std::vector<double>& xs, const std::vector<double>& ys,
                       const std::vector<double>& values, const std::vector<unsigned char>& parts) {
  char* buf = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  std::fputs("*KEYWORD\n", out);
  // Nodes are numbered along x first, then y: node k of row j gets firstNumber + j * columns + k.
  for (std::size_t j = 0; j < ys.size(); ++j)
    for (std::size_t k = 0; k < xs.size(); ++k)
      std::fprintf(out, "%8d%16.8lf%16.8lf%16.8lf\n", g.firstNumber + static_cast<int>(j * xs.size() + k), xs[k],
                   ys[j], 0.0);
  std::fputs("*ELEMENT_SHELL_THICKNESS\n", out);
  int element = 1;
  const int c = g.columns;
  for (int j = 0; j + 1 < g.rows; ++j) {
    for (int k = 0; k + 1 < c; ++k) {
      // The corners go round the cell. With c = 9, j = 1 and k = 2 they are 11, 12, 21 and 20.
      const int b1 = j * c + k, b2 = b1 + 1, b3 = b1 + c + 1, b4 = b1 + c;
      // A shell takes its part from its first corner, and element numbers run on from 1 across
      // rows.
      std::fprintf(out, "%8d%8d%8d%8d%8d%8d\n", element++, parts[static_cast<std::size_t>(b1)], g.firstNumber + b1,
                   g.firstNumber + b2, g.firstNumber + b3, g.firstNumber + b4);
      std::fprintf(out, "%16.8lf%16.8lf%16.8lf%16.8lf\n", values[static_cast<std::size_t>(b1)],
                   values[static_cast<std::size_t>(b2)], values[static_cast<std::size_t>(b3)],
                   values[static_cast<std::size_t>(b4)]);
    }
  }
  std::fputs("*END\n", out);
  std::fclose(out);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

TEST(GridWriters, SameBytesAsRecordByRecordFprintf) {
  // The number ranges are exact: 1200 nodes from 99999500 reach nine digits at the 501st, and 200
  // nodes from INT_MAX - 199 end on INT_MAX. 4097 columns make 4096 shells a row.
  const GridCase cases[] = {
      {"one node", 1, 1, 1, false},
      {"one column", 1, 5, 1, false},
      {"one row", 7, 1, 1, false},
      {"small", 9, 6, 1, false},
      {"small with palette", 9, 6, 1, true},
      {"numbers from below zero", 6, 5, -13, true},
      {"numbers growing past eight digits", 40, 30, 99999500, false},
      {"last number at the int limit", 20, 10, INT_MAX - 199, false},
      {"a row of exactly one block", 4097, 3, 1, true},
      {"rows wider than a block", 9000, 3, 5, true},
  };
  std::mt19937_64 rng(1216);
  std::uniform_real_distribution<double> u(-3.0, 900.0);
  std::vector<double> paletteValues;
  for (int b = 0; b < 256; ++b) paletteValues.push_back(static_cast<double>(256 - b) * 0.0178 + 0.3097);
  for (const GridCase& g : cases) {
    SCOPED_TRACE(g.what);
    std::vector<double> xs, ys;
    for (int k = 0; k < g.columns; ++k) xs.push_back(k * 0.37 - 12.5);
    // The third row's 1e12 prints as 22 characters, wider than its 16-character field, so the
    // lines there grow.
    for (int j = 0; j < g.rows; ++j) ys.push_back(j == 2 ? 1e12 : j * -0.61 + 3.0);
    const std::size_t n = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
    std::vector<double> values(n);
    std::vector<unsigned char> parts(n);
    for (std::size_t i = 0; i < n; ++i) {
      // One draw from 0 to 9 picks the kind of value: three in ten are 500.0, which makes runs,
      // and three in ten come from the palette. The rest are mostly absent from it, so a writer
      // with a palette must handle misses too.
      const auto pick = rng() % 10;
      values[i] = pick < 3   ? 500.0
                  : pick < 6 ? paletteValues[rng() % 256]
                  : pick == 6 ? (rng() % 2 == 0 ? -0.0 : kNaN)
                  : pick == 7 ? 1e20
                              : u(rng);
      // Draw 9 gives part 7, and the others give 1 or 2, so the part changes often along a row.
      parts[i] = static_cast<unsigned char>(pick == 9 ? 7 : 1 + rng() % 2);
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both decks, which exceed a
    // megabyte in the widest case. The trace names the case.
    EXPECT_TRUE(viaWriters(g, xs, ys, values, parts, paletteValues) == viaFprintf(g, xs, ys, values, parts));
  }
}

}  // namespace
