#include "jsonwrite.h"

#include <cmath>

namespace maps {
namespace {

void quoted(FILE* out, const char* s) {
  std::fputc('"', out);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) {
    if (*p == '"' || *p == '\\')
      std::fprintf(out, "\\%c", *p);
    else if (*p < 0x20)
      std::fprintf(out, "\\u%04x", *p);
    else
      std::fputc(*p, out);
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
