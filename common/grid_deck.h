// The two blocks of a grid deck, as domeflat and rawgrid write them: node
// records "%8d%16.8lf%16.8lf%16.8lf\n" row by row, and shell records
// "%8d%8d%8d%8d%8d%8d\n" each followed by its thickness record
// "%16.8lf%16.8lf%16.8lf%16.8lf\n". The bytes are those of the record
// writers of deck.h; they are assembled from fields formatted once per
// column, per row or per value, and handed to the stream in large pieces.
#pragma once

#include <cstdio>
#include <memory>

#include "numfmt.h"

namespace griddeck {

// Records collected in a block and passed on with fwrite, so they keep their
// place among the other writes to the stream. The block is larger than the
// stream's buffer, so that stdio passes most of it to the file directly
// instead of copying it. Flushes when it goes out of scope; the stream's
// error flag reports a failed write.
class RecordSink {
 public:
  static constexpr std::size_t kBlock = 1024 * 1024;

  explicit RecordSink(FILE* out);
  RecordSink(const RecordSink&) = delete;
  RecordSink& operator=(const RecordSink&) = delete;
  ~RecordSink() { flush(); }

  // Room for one record (numfmt::kRecordMax bytes); done() takes its end.
  char* room() {
    if (used_ > size_ - numfmt::kRecordMax) flush();
    return buf_ + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buf_); }
  void flush();

 private:
  FILE* out_;
  std::unique_ptr<char[]> block_;
  char* buf_;
  std::size_t size_;
  std::size_t used_ = 0;
  // Used when the block cannot be had: slower, the same bytes.
  char fallback_[4 * numfmt::kRecordMax];
};

// Node records of a grid of `xs.size()` columns: numbers counting up from
// firstNumber, x from the column's field, then the row's y and the z field.
class GridNodeWriter {
 public:
  // xs: the x of every column; z: the z of every node.
  GridNodeWriter(RecordSink& sink, const double* xs, int columns, int firstNumber, double z);
  // One row of records at y.
  void row(double y);

 private:
  RecordSink& sink_;
  const double* xs_;
  int columns_;
  numfmt::CountingInt number_;
  numfmt::FieldRow xFields_, yField_, zField_;
  bool xKept_;  // every column's field is kept across rows
};

// Shells of a grid of `columns` nodes a row: the shell between grid rows j
// and j + 1 at column k has the corners c + k, c + k + 1, c + k + columns + 1,
// c + k + columns (c the number of row j's first node) and the thicknesses
// lower[k], lower[k + 1], upper[k + 1], upper[k]. Shells are numbered on from
// firstElement.
class GridShellWriter {
 public:
  // firstCorner: the number of the first node of the first row given.
  GridShellWriter(RecordSink& sink, int columns, int firstElement, int firstCorner);
  // Values found in `palette` take its fields instead of being formatted.
  void usePalette(const numfmt::FieldPalette* palette) { palette_ = palette; }
  // The columns - 1 shells between two neighbouring grid rows, part[k] the
  // part of shell k (1 or 2; any value is written as "%8d" would). A lower
  // row that is the upper row of the call before is not formatted again.
  void row(const double* lower, const double* upper, const unsigned char* part);

 private:
  void fill(numfmt::FieldRow& fields, const double* values, int from, int to) const;

  RecordSink& sink_;
  int columns_;
  const numfmt::FieldPalette* palette_ = nullptr;
  numfmt::CountingInt element_, n1_, n2_, n3_, n4_;
  numfmt::FieldRow lowerFields_, upperFields_;
  const double* lastUpper_ = nullptr;
};

}  // namespace griddeck
