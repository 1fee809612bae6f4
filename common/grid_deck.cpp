/*
 * Turns grid rows into fixed-width node and shell records, assembled directly in a sink's block.
 * For each record a writer takes room from the sink, appends fields with put and hands back the
 * end through done, so room flushes only between records. Coordinates and thicknesses are
 * formatted ahead of the record loop and numbers are stepped as text, which leaves mostly copying.
 * The writers keep a reference to the sink, which must outlive them, and rows must arrive in grid
 * order because the counters run on between calls.
 */
#include "grid_deck.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace griddeck {
namespace {

// Columns whose fields are formatted together; a wider grid is written in
// pieces of this many columns, so the memory stays bounded.
constexpr int kBlockColumns = 4096;

// Copies a field; the common widths are copied as one fixed-size move.
inline char* put(char* p, const char* text, int len) {
  if (len == 16) {
    std::memcpy(p, text, 16);
  } else if (len == 8) {
    std::memcpy(p, text, 8);
  } else {
    std::memcpy(p, text, static_cast<std::size_t>(len));
  }
  return p + len;
}

inline char* put(char* p, const numfmt::CountingInt& n) { return put(p, n.text(), n.length()); }

inline char* put(char* p, const numfmt::FieldRow& row, int k) { return put(p, row.text(k), row.length(k)); }

}  // namespace

// A failed allocation leaves block_ null instead of throwing, and the sink then works from
// fallback_, which holds four records. buf_ and size_ depend on block_, so it must stay declared
// before them.
RecordSink::RecordSink(FILE* out)
    : out_(out), block_(new (std::nothrow) char[kBlock]), buf_(block_ ? block_.get() : fallback_),
      size_(block_ ? kBlock : sizeof fallback_) {}

void RecordSink::flush() {
  if (used_ > 0) fwrite_unlocked(buf_, 1, used_, out_);
  used_ = 0;
}

GridNodeWriter::GridNodeWriter(RecordSink& sink, const double* xs, int columns, int firstNumber, double z)
    : sink_(sink),
      xs_(xs),
      columns_(columns),
      number_(firstNumber - 1, 8),
      xFields_(16),
      yField_(16),
      zField_(16),
      xKept_(columns <= kBlockColumns) {
  zField_.add(z);
  if (xKept_)
    for (int k = 0; k < columns; ++k) xFields_.add(xs[k]);
}

void GridNodeWriter::row(double y) {
  yField_.clear();
  yField_.add(y);
  for (int from = 0; from < columns_; from += kBlockColumns) {
    const int to = std::min(columns_, from + kBlockColumns);
    if (!xKept_) {
      xFields_.clear();
      for (int k = from; k < to; ++k) xFields_.add(xs_[k]);
    }
    // Fields are indexed within the piece: with 5000 columns the second piece starts at 4096, so
    // column 4096 uses field 0 of the refilled xFields_.
    const int base = xKept_ ? 0 : from;
    for (int k = from; k < to; ++k) {
      // Stepping precedes writing, hence the constructor's start at firstNumber - 1.
      number_.next();
      char* p = sink_.room();
      p = put(p, number_);
      p = put(p, xFields_, k - base);
      p = put(p, yField_, 0);
      p = put(p, zField_, 0);
      *p++ = '\n';
      sink_.done(p);
    }
  }
}

GridShellWriter::GridShellWriter(RecordSink& sink, int columns, int firstElement, int firstCorner)
    : sink_(sink),
      columns_(columns),
      element_(firstElement, 8),
      n1_(firstCorner, 8),
      n2_(firstCorner + 1, 8),
      n3_(firstCorner + columns + 1, 8),
      n4_(firstCorner + columns, 8),
      lowerFields_(16),
      upperFields_(16) {}

void GridShellWriter::fill(numfmt::FieldRow& fields, const double* values, int from, int to) const {
  fields.clear();
  for (int k = from; k < to; ++k) {
    const int at = palette_ != nullptr ? palette_->find(values[k]) : -1;
    if (at >= 0) {
      fields.addFrom(palette_->fields(), at);
    } else {
      fields.add(values[k]);
    }
  }
}

void GridShellWriter::row(const double* lower, const double* upper, const unsigned char* part) {
  static const char kParts[2][8] = {{' ', ' ', ' ', ' ', ' ', ' ', ' ', '1'}, {' ', ' ', ' ', ' ', ' ', ' ', ' ', '2'}};
  const int shells = columns_ - 1;
  for (int from = 0; from < shells; from += kBlockColumns) {
    const int to = std::min(shells, from + kBlockColumns);
    // Fields of the columns from .. to (the last shell's right corner).
    if (shells <= kBlockColumns && lower == lastUpper_) {
      // The match is by address, so the values behind upper must stay unchanged until the next
      // call. Wider rows are excluded because upperFields_ then holds only their last piece.
      std::swap(lowerFields_, upperFields_);
    } else {
      fill(lowerFields_, lower, from, to + 1);
    }
    fill(upperFields_, upper, from, to + 1);
    for (int k = from; k < to; ++k) {
      const int f = k - from;
      char* p = sink_.room();
      p = put(p, element_);
      if (part[k] == 1 || part[k] == 2) {
        p = put(p, kParts[part[k] - 1], 8);
      } else {
        p = numfmt::fixedInt(p, part[k], 8);
      }
      p = put(p, n1_);
      p = put(p, n2_);
      p = put(p, n3_);
      p = put(p, n4_);
      *p++ = '\n';
      p = put(p, lowerFields_, f);
      p = put(p, lowerFields_, f + 1);
      p = put(p, upperFields_, f + 1);
      p = put(p, upperFields_, f);
      *p++ = '\n';
      sink_.done(p);
      // With 3 columns and firstCorner 1 the corners are 1 2 5 4, then 2 3 6 5; the extra step
      // after the loop starts the next row at 4 5 8 7.
      element_.next();
      n1_.next();
      n2_.next();
      n3_.next();
      n4_.next();
    }
  }
  lastUpper_ = upper;
  // Past the row's last node.
  n1_.next();
  n2_.next();
  n3_.next();
  n4_.next();
}

}  // namespace griddeck
