// The memo formatters of numfmt.h. They format through fixed8 alone, so
// they give its bytes whatever build of it they are linked with.
#include <bit>
#include <charconv>
#include <cstring>

#include "numfmt.h"

namespace numfmt {

CountingInt::CountingInt(std::int64_t value, int width) : value_(value), width_(width), first_(buf_) { format(); }

void CountingInt::format() {
  std::memset(buf_, ' ', sizeof buf_);
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, value_);
  const auto len = static_cast<std::size_t>(r.ptr - digits);
  char* end = buf_ + sizeof buf_;
  std::memcpy(end - len, digits, len);
  // The number sits right-aligned at the buffer's end, so the field starts width_ characters back,
  // or len if longer: 42 in width 5 gives three blanks and "42", while 123456 keeps all six
  // digits.
  first_ = end - (len > static_cast<std::size_t>(width_) ? len : static_cast<std::size_t>(width_));
}

void FieldRow::clear() {
  used_ = 0;
  ends_.clear();
  lastKnown_ = false;
}

char* FieldRow::room() {
  // Growing may move the text, so pointers taken earlier into it are invalid afterwards.
  if (text_.size() < used_ + kFieldMax) text_.resize(2 * (used_ + kFieldMax));
  return text_.data() + used_;
}

void FieldRow::close(const char* end) {
  used_ = static_cast<std::size_t>(end - text_.data());
  ends_.push_back(used_);
}

void FieldRow::add(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // Comparing bits rather than values keeps 0.0 and -0.0 apart and lets a repeated NaN match
  // itself.
  if (lastKnown_ && bits == lastBits_) {
    addFrom(*this, size() - 1);
  } else {
    close(fixed8(room(), value, width_));
  }
  // Set after both branches, because addFrom clears lastKnown_.
  lastBits_ = bits;
  lastKnown_ = true;
}

void FieldRow::addFrom(const FieldRow& other, int k) {
  const int len = other.length(k);
  char* p = room();  // may move the text, so take the source after it
  std::memcpy(p, other.text(k), static_cast<std::size_t>(len));
  close(p + len);
  lastKnown_ = false;
}

namespace {

std::size_t slotOf(std::uint64_t bits, std::size_t mask) {
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

}  // namespace

FieldPalette::FieldPalette(const double* values, int count, int width) : fields_(width) {
  // A power of two lets mask_ wrap the probe; at least four slots per value (10 values give 64)
  // leave empty ones to end every search.
  std::size_t size = 16;
  while (size < 4 * static_cast<std::size_t>(count)) size *= 2;
  keys_.assign(size, 0);
  // A slot of -1 marks emptiness, since key 0 is also the bit pattern of 0.0.
  slots_.assign(size, -1);
  mask_ = size - 1;
  for (int k = 0; k < count; ++k) {
    fields_.add(values[k]);
    const auto bits = std::bit_cast<std::uint64_t>(values[k]);
    std::size_t s = slotOf(bits, mask_);
    while (slots_[s] >= 0 && keys_[s] != bits) s = (s + 1) & mask_;
    // A duplicate keeps its first index, though its field is still added so that field k matches
    // values[k].
    if (slots_[s] < 0) {
      keys_[s] = bits;
      slots_[s] = k;
    }
  }
}

int FieldPalette::find(double value) const {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t s = slotOf(bits, mask_); slots_[s] >= 0; s = (s + 1) & mask_) {
    if (keys_[s] == bits) return slots_[s];
  }
  return -1;
}

}  // namespace numfmt
