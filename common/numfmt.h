// Number formatting for deck records. Each function writes at `p` exactly
// the bytes that the printf conversion named beside it writes, and returns
// the position behind them. No terminator is written.
#pragma once

#include <cstddef>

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

}  // namespace numfmt
