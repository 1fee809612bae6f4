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

// A scan of one text conversion by conversion, for formats that mix single
// characters with numbers. Each step does what the sscanf conversion named
// beside it does at that point and returns false once the scan has stopped
// (the text ended, or the characters there are no number); the steps after
// that do nothing. result() is what sscanf would return at that point.
class Scanner {
 public:
  explicit Scanner(const char* text) : p_(text) {}
  bool skipChar();            // "%*c": one character, whatever it is
  bool readInt(int& out);     // "%d"
  bool readReal(double& out); // "%lf"
  int result() const { return ended_ && done_ == 0 ? -1 : done_; }

 private:
  const char* p_;
  int done_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
};

// Whole values, for command lines that refuse what they cannot read in full:
// the text is one number and nothing else (no blank before or behind it, no
// unit, no second number). A text that is not gives false and leaves `out`.
//
// readWholeInt: an optional sign and decimal digits, within the range of int.
bool readWholeInt(const char* text, int& out);
// readWholeReal: an optional sign, decimal digits with at most one point
// among them, then optionally an exponent (e or E, an optional sign, digits);
// no hexadecimal, infinity or not-a-number spelling. Its value is strtod's;
// a number that strtod finds out of range (beyond the largest double, or
// below the normal ones) is refused.
bool readWholeReal(const char* text, double& out);

// True when the first `count` fields of `text`, read as "%d" reads them
// (blanks, an optional sign, decimal digits), are all there and within the
// range of int, which "%d" would wrap around.
bool leadingIntsFit(const char* text, int count);

}  // namespace numparse
