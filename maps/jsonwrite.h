// Writing figures as one JSON object: keys in the order they are given,
// numbers at full precision, nested objects, two spaces of indent a level.
#pragma once

#include <cstdio>
#include <vector>

namespace maps {

// The length of the well-formed UTF-8 sequence that starts at `p` (no
// overlong forms, no surrogates, nothing beyond U+10FFFF), or 0. The text
// is terminated, so a cut sequence ends at its terminator.
int utf8Length(const unsigned char* p);

class JsonWriter {
 public:
  // Writes the opening brace of the top object to `out`.
  explicit JsonWriter(FILE* out);

  // A number in "%.17g" (read back to the same double); null when it is
  // not finite, since JSON has no NaN or infinity.
  void number(const char* key, double v);
  void integer(const char* key, long long v);
  void boolean(const char* key, bool v);
  // A string with quotes, backslashes and control characters escaped, and
  // every byte that is not valid UTF-8 written as \u00XX (its Latin-1
  // character), so the text is valid JSON whatever the bytes.
  void text(const char* key, const char* v);
  void beginObject(const char* key);
  void endObject();
  // Closes every open object and ends the text with a line end.
  void finish();

 private:
  void keyOf(const char* key);
  FILE* out_;
  std::vector<bool> first_;  // per open object: no member written yet
};

}  // namespace maps
