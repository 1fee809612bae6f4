#include "jsonwrite.h"

#include <cmath>

namespace maps {

int utf8Length(const unsigned char* p) {
  const auto between = [](unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
  };
  if (p[0] < 0x80) return 1;
  if (between(p[0], 0xc2, 0xdf)) return between(p[1], 0x80, 0xbf) ? 2 : 0;
  if (between(p[0], 0xe0, 0xef)) {
    const unsigned char low = p[0] == 0xe0 ? 0xa0 : 0x80, high = p[0] == 0xed ? 0x9f : 0xbf;
    return between(p[1], low, high) && between(p[2], 0x80, 0xbf) ? 3 : 0;
  }
  if (between(p[0], 0xf0, 0xf4)) {
    const unsigned char low = p[0] == 0xf0 ? 0x90 : 0x80, high = p[0] == 0xf4 ? 0x8f : 0xbf;
    return between(p[1], low, high) && between(p[2], 0x80, 0xbf) && between(p[3], 0x80, 0xbf) ? 4 : 0;
  }
  return 0;
}

namespace {

// A JSON string. Quotes, backslashes and control characters are escaped;
// so is every byte that is no part of well-formed UTF-8 (a file name from a
// Latin-1 folder): as \u00XX, the character that byte stands for in
// Latin-1, so the text stays valid JSON and such a name reads as it was
// meant. A zero byte is no continuation byte, so no look ahead passes the
// string's end.
void quoted(FILE* out, const char* s) {
  std::fputc('"', out);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0;) {
    const int length = utf8Length(p);
    if (length == 0) {
      std::fprintf(out, "\\u%04x", *p++);
    } else if (*p == '"' || *p == '\\') {
      std::fprintf(out, "\\%c", *p++);
    } else if (*p < 0x20) {
      std::fprintf(out, "\\u%04x", *p++);
    } else {
      std::fwrite(p, 1, static_cast<std::size_t>(length), out);
      p += length;
    }
  }
  std::fputc('"', out);
}

}  // namespace

JsonWriter::JsonWriter(FILE* out) : out_(out), first_{true} { std::fputc('{', out_); }

void JsonWriter::keyOf(const char* key) {
  std::fputs(first_.back() ? "\n" : ",\n", out_);
  first_.back() = false;
  for (std::size_t i = 0; i < first_.size(); ++i) std::fputs("  ", out_);
  quoted(out_, key);
  std::fputs(": ", out_);
}

void JsonWriter::number(const char* key, double v) {
  keyOf(key);
  if (std::isfinite(v))
    std::fprintf(out_, "%.17g", v);
  else
    std::fputs("null", out_);
}

void JsonWriter::integer(const char* key, long long v) {
  keyOf(key);
  std::fprintf(out_, "%lld", v);
}

void JsonWriter::boolean(const char* key, bool v) {
  keyOf(key);
  std::fputs(v ? "true" : "false", out_);
}

void JsonWriter::text(const char* key, const char* v) {
  keyOf(key);
  quoted(out_, v);
}

void JsonWriter::beginObject(const char* key) {
  keyOf(key);
  std::fputc('{', out_);
  first_.push_back(true);
}

void JsonWriter::endObject() {
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) {
    std::fputc('\n', out_);
    for (std::size_t i = 0; i < first_.size(); ++i) std::fputs("  ", out_);
  }
  std::fputc('}', out_);
}

void JsonWriter::finish() {
  while (!first_.empty()) endObject();
  std::fputc('\n', out_);
}

}  // namespace maps
