#include "export.h"

#include <cstring>

namespace maps {
namespace {

void putString(FILE* out, const char* text) {
  std::fputc('"', out);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p == '"' || *p == '\\') std::fprintf(out, "\\%c", *p);
    else if (*p < 0x20) std::fprintf(out, "\\u%04x", *p);
    else std::fputc(*p, out);
  }
  std::fputc('"', out);
}

void putName(FILE* out, const char* name, bool& first) {
  std::fputs(first ? "" : ", ", out);
  first = false;
  putString(out, name);
  std::fputs(": ", out);
}

void putNumber(FILE* out, const char* name, double v, bool& first) {
  putName(out, name, first);
  std::fprintf(out, "%.17g", v);
}

void putCount(FILE* out, const char* name, int v, bool& first) {
  putName(out, name, first);
  std::fprintf(out, "%d", v);
}

void putPlace(FILE* out, const char* name, double v, double x, double y, bool& first) {
  putName(out, name, first);
  bool inner = true;
  std::fputc('{', out);
  putNumber(out, "value", v, inner);
  putNumber(out, "x", x, inner);
  putNumber(out, "y", y, inner);
  std::fputc('}', out);
}

// The members of one deck's object, behind `first`.
void putDeck(FILE* out, const MapFigures& m, const LengthUnit& u, const char* pressureUnit,
             bool& first) {
  const Geometry& g = m.geometry;
  const Figures& f = m.figures;
  putName(out, "input file", first);
  putString(out, m.path);
  putCount(out, "deck", m.deck, first);
  putName(out, "grid", first);
  {
    bool inner = true;
    std::fputc('{', out);
    putCount(out, "columns", g.nx, inner);
    putCount(out, "rows", g.ny, inner);
    putNumber(out, "spacing x", g.dx * u.length, inner);
    putNumber(out, "spacing y", g.dy * u.length, inner);
    std::fputc('}', out);
  }
  putName(out, "length unit", first);
  putString(out, u.name);
  putNumber(out, "x from", g.x0 * u.length, first);
  putNumber(out, "x to", (g.x0 + (g.nx - 1) * g.dx) * u.length, first);
  putNumber(out, "y from", g.y0 * u.length, first);
  putNumber(out, "y to", (g.y0 + (g.ny - 1) * g.dy) * u.length, first);
  putName(out, "nodes", first);
  {
    bool inner = true;
    std::fputc('{', out);
    putCount(out, "with a pressure", f.withPressure, inner);
    putCount(out, "outside the disc", f.outside, inner);
    putCount(out, "in no shell", f.withoutValue, inner);
    std::fputc('}', out);
  }
  putName(out, "kind", first);
  putString(out, m.disc ? "disc deck" : "film deck");
  if (pressureUnit != nullptr) {
    putName(out, "pressure unit", first);
    putString(out, pressureUnit);
  }
  putName(out, "pressure range", first);
  {
    bool inner = true;
    std::fputc('{', out);
    putNumber(out, "low", f.low, inner);
    putNumber(out, "high", f.high, inner);
    std::fputc('}', out);
  }
  putPlace(out, "peak pressure", f.high, f.peakX, f.peakY, first);
  putNumber(out, "contact threshold", f.threshold, first);
  putNumber(out, "contact area", f.contactArea, first);
  putCount(out, "contact nodes", f.contactCells, first);
  if (m.onSphere) putNumber(out, "contact area on the sphere", m.sphereArea, first);
  putName(out, "mean contact pressure", first);
  if (f.contactCells > 0) std::fprintf(out, "%.17g", f.meanContact);
  else std::fputs("null", out);
}

}  // namespace

Geometry geometryOf(const Grid& g) { return {g.nx, g.ny, g.x0, g.y0, g.dx, g.dy}; }

std::string shortName(const char* path, int deck) {
  std::string name = path;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 2 && name.compare(name.size() - 2, 2, ".k") == 0) name.resize(name.size() - 2);
  if (name.size() > 12) {
    name.resize(11);
    name += '~';
  }
  return name + ":" + std::to_string(deck);
}

void writeJson(FILE* out, const MapFigures& a, const MapFigures* b, const Difference* d,
               const LengthUnit& u, const char* pressureUnit) {
  bool first = true;
  std::fputc('{', out);
  putDeck(out, a, u, pressureUnit, first);
  if (b != nullptr && d != nullptr) {
    putName(out, "difference with file", first);
    bool inner = true;
    std::fputc('{', out);
    putDeck(out, *b, u, pressureUnit, inner);
    std::fputc('}', out);
    putCount(out, "compared", d->compared, first);
    putPlace(out, "largest difference", d->largest, d->largestX, d->largestY, first);
    putNumber(out, "root-mean-square difference", d->rms, first);
  }
  std::fputs("}\n", out);
}

void writeCsv(FILE* out, const Grid& g, const LengthUnit& u) {
  std::fputs("x,y,pressure,mark\n", out);
  for (int r = 0; r < g.ny; ++r) {
    const double y = g.yAt(r) * u.length;
    for (int c = 0; c < g.nx; ++c) {
      const std::size_t at = g.index(c, r);
      const double x = g.xAt(c) * u.length;
      switch (g.mark[at]) {
        case Mark::pressure:
          std::fprintf(out, "%.17g,%.17g,%.17g,pressure\n", x, y, g.value[at]);
          break;
        case Mark::outside:
          std::fprintf(out, "%.17g,%.17g,%.17g,outside\n", x, y, g.value[at]);
          break;
        case Mark::none:
          std::fprintf(out, "%.17g,%.17g,,none\n", x, y);
          break;
      }
    }
  }
}

}  // namespace maps
