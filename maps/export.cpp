/*
 * Writes a run's results for other programs: the figures of one deck, or of two decks and their
 * difference, as one JSON object, and a grid as CSV. writeJson passes each deck to deckMembers,
 * which adds its members to whichever JSON object is open at that moment. A deck's geometry is
 * held in the deck's own lengths and scaled while it is written, whereas the peak's place and the
 * contact area arrive scaled already.
 */
#include "export.h"

#include <limits>

#include "jsonwrite.h"

namespace maps {
namespace {

// A figure that is no number (null in the JSON).
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// x and y must come in the output length unit, since nothing is scaled here.
void place(JsonWriter& json, const char* key, double v, double x, double y) {
  json.beginObject(key);
  json.number("value", v);
  json.number("x", x);
  json.number("y", y);
  json.endObject();
}

// The members of one deck's object.
void deckMembers(JsonWriter& json, const MapFigures& m, const LengthUnit& u,
                 const char* pressureUnit) {
  const Geometry& g = m.geometry;
  const Figures& f = m.figures;
  json.text("input file", m.path);
  json.integer("deck", m.deck);
  json.beginObject("grid");
  json.integer("columns", g.nx);
  json.integer("rows", g.ny);
  // Geometry is unscaled, so each length takes the factor here; doing the same to f.peakX or
  // f.contactArea would apply it twice.
  json.number("spacing x", g.dx * u.length);
  json.number("spacing y", g.dy * u.length);
  json.endObject();
  json.text("length unit", u.name);
  json.number("x from", g.x0 * u.length);
  // The last node lies nx - 1 steps from the first: 41 columns from -10 at spacing 0.5 end at -10
  // + 40 * 0.5 = 10.
  json.number("x to", (g.x0 + (g.nx - 1) * g.dx) * u.length);
  json.number("y from", g.y0 * u.length);
  json.number("y to", (g.y0 + (g.ny - 1) * g.dy) * u.length);
  json.beginObject("nodes");
  json.integer("with a pressure", f.withPressure);
  json.integer("outside the disc", f.outside);
  json.integer("in no shell", f.withoutValue);
  json.endObject();
  json.text("kind", m.disc ? "disc deck" : "film deck");
  if (m.maskPath != nullptr) {
    json.beginObject("film footprint");
    json.text("mask", m.maskPath);
    json.integer("nodes on the film", m.onFilm);
    json.integer("nodes off the film", m.offFilm);
    json.number("area", m.filmArea);
    json.endObject();
  }
  // Without a unit the member is left out altogether, not written as null.
  if (pressureUnit != nullptr) json.text("pressure unit", pressureUnit);
  json.beginObject("pressure range");
  json.number("low", f.low);
  json.number("high", f.high);
  json.endObject();
  place(json, "peak pressure", f.high, f.peakX, f.peakY);
  json.number("contact threshold", f.threshold);
  json.number("contact area", f.contactArea);
  json.integer("contact nodes", f.contactCells);
  if (m.onSphere) json.number("contact area on the sphere", m.sphereArea);
  // No contact, no mean: null.
  json.number("mean contact pressure", f.contactCells > 0 ? f.meanContact : kNone);
  // The force in the named unit where the pair names one (the same number).
  const char* named = forceUnitName(pressureUnit, u.name);
  json.number("contact force", m.force.force);
  // The text's pointer is used within this one statement; kept in a variable first, it could
  // outlive its string.
  json.text("force unit", named != nullptr ? named : forceUnitText(pressureUnit, u).c_str());
  json.beginObject("centre of pressure");
  json.number("x", m.force.hasCentre ? m.force.centreX : kNone);
  json.number("y", m.force.hasCentre ? m.force.centreY : kNone);
  json.endObject();
  if (m.onSphere) {
    const SphereForce& s = m.sphereForce;
    json.beginObject("force on the sphere");
    json.number("magnitude", s.magnitude);
    json.number("angle from the pole", s.hasAngle ? s.angle : kNone);
    json.number("x", s.x);
    json.number("y", s.y);
    json.number("z", s.z);
    json.endObject();
  }
}

}  // namespace

// Filled by position, so the order must stay that of Geometry's fields; swapped neighbours of one
// type would still compile.
Geometry geometryOf(const Grid& g) { return {g.nx, g.ny, g.x0, g.y0, g.dx, g.dy}; }

// The ending goes before the length is tested: "out/stage_pressure.k" with deck 2 becomes
// "stage_pressure", 14 characters, and then "stage_press~:2". A name that is just ".k" is kept.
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
  JsonWriter json(out);
  deckMembers(json, a, u, pressureUnit);
  // The second deck uses the same member names as the first, so it needs an object of its own.
  // Both b and d must be given, or neither is written.
  if (b != nullptr && d != nullptr) {
    json.beginObject("difference with file");
    deckMembers(json, *b, u, pressureUnit);
    json.endObject();
    json.integer("compared", d->compared);
    place(json, "largest difference", d->largest, d->largestX, d->largestY);
    json.number("root-mean-square difference", d->rms);
  }
  json.finish();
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
          // 17 significant digits are enough to read back the same double.
          std::fprintf(out, "%.17g,%.17g,%.17g,pressure\n", x, y, g.value[at]);
          break;
        case Mark::outside:
          std::fprintf(out, "%.17g,%.17g,%.17g,outside\n", x, y, g.value[at]);
          break;
        case Mark::none:
          // The empty third field keeps four columns in the row, so a node without a value can't
          // be taken for one with pressure 0.
          std::fprintf(out, "%.17g,%.17g,,none\n", x, y);
          break;
      }
    }
  }
}

}  // namespace maps
