// Number formatting for deck records. Each function writes at `p` exactly
// the bytes that the printf conversion named beside it writes, and returns
// the position behind them. No terminator is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace numfmt {

// Room enough for any one field below (a fixed double of 1e308 has 309 digits).
constexpr std::size_t kFieldMax = 340;
// Room enough for any record of four such fields and its line end.
constexpr std::size_t kRecordMax = 4 * kFieldMax + 64;

// "%*d" with `width`.
char* fixedInt(char* p, int value, int width);
// "%*.8f" with `width` (also "%*.8lf").
char* fixed8(char* p, double value, int width);
// "%*f" / "%*lf" with `width` (six decimals).
char* fixed6(char* p, double value, int width);
// "%*e" with `width`, but with at least three exponent digits
// (1.500000e+000); values that are not numbers or infinite as "%*e".
char* exp3(char* p, double value, int width);

// Memo formatting: a value that many records share is formatted once and its
// text copied. Every text below is exactly what the function named beside it
// writes for the same value.

// "%*d" of a number that counts up by one, kept as text and stepped in place
// (a carry touches only the digits it changes). Non-positive values are
// formatted whole at each step. It may step past the int range (a corner
// counter after the last row); only values within int are written.
class CountingInt {
 public:
  // width: at most 16.
  CountingInt(std::int64_t value, int width);
  std::int64_t value() const { return value_; }
  // The field's text (not terminated) and its length, at least `width`.
  const char* text() const { return first_; }
  int length() const { return static_cast<int>(buf_ + sizeof buf_ - first_); }
  // value + 1.
  void next() {
    ++value_;
    if (value_ <= 1) {  // from a sign or zero to 1: the text changes shape
      format();
      return;
    }
    // Positive: add one to the last digit and carry; the blank left of the
    // digits (the buffer has room for more digits than a value can have)
    // takes a new leading 1.
    char* p = buf_ + sizeof buf_ - 1;
    while (*p == '9') *p-- = '0';
    if (*p == ' ') {
      *p = '1';
      if (p < first_) first_ = p;
    } else {
      ++*p;
    }
  }

 private:
  void format();

  std::int64_t value_;
  int width_;
  char buf_[24];
  char* first_;
};

// A sequence of fields, fixed8(value, width) each, held as one text to copy
// from. A value with the same bits as the field before it is copied, not
// formatted again (runs of one value are common in the grid decks).
class FieldRow {
 public:
  explicit FieldRow(int width) : width_(width) {}
  void clear();
  void add(double value);
  // Appends a copy of field k of `other`.
  void addFrom(const FieldRow& other, int k);
  int size() const { return static_cast<int>(ends_.size()); }
  const char* text(int k) const { return text_.data() + (k == 0 ? 0 : ends_[static_cast<std::size_t>(k) - 1]); }
  int length(int k) const {
    const std::size_t i = static_cast<std::size_t>(k);
    return static_cast<int>(ends_[i] - (i == 0 ? 0 : ends_[i - 1]));
  }

 private:
  char* room();
  void close(const char* end);

  int width_;
  std::vector<char> text_;
  std::size_t used_ = 0;
  std::vector<std::size_t> ends_;
  std::uint64_t lastBits_ = 0;
  bool lastKnown_ = false;  // lastBits_ are the bits of the last field
};

// A fixed set of values, each formatted once as a FieldRow; find() gives a
// value's field by its bits, or -1 for a value not in the set.
class FieldPalette {
 public:
  FieldPalette(const double* values, int count, int width);
  int find(double value) const;
  const FieldRow& fields() const { return fields_; }

 private:
  FieldRow fields_;
  // Open addressing by bits; a slot of -1 is free.
  std::vector<std::uint64_t> keys_;
  std::vector<int> slots_;
  std::size_t mask_ = 0;
};

}  // namespace numfmt
