// Number parsing for deck lines. Each function gives exactly what sscanf
// gives with the format named beside it: the same values, the same count of
// assigned fields, EOF (-1) when the text ends before the first conversion.
// Fields that are not assigned keep their values.
#pragma once

namespace numparse {

// sscanf(text, "%*d" x skip "%d" x count, out...)   (count 1 to 6)
int scanInts(const char* text, int skip, int* out, int count);
// sscanf(text, "%*d" x skip "%lf" x count, out...)  (count 1 to 4)
int scanReals(const char* text, int skip, double* out, int count);

}  // namespace numparse
