/*
 * Writes the finished comparison in two forms: a JSON object of figures and a CSV table of bins.
 * The JSON path runs from writeJson, which owns the writer, through writeFigures to one nested
 * object per map. The CSV path stands apart and walks the model's grid, reading the carried film
 * at the same indices.
 */
#include "export.h"

#include <cmath>
#include <limits>

#include "jsonwrite.h"

namespace match {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();  // written as null

void mapObject(maps::JsonWriter& json, const char* key, const MapResult& map) {
  const maps::Figures& f = map.figures;
  json.beginObject(key);
  json.number("peak", f.high);
  json.number("peak_x", f.peakX);
  json.number("peak_y", f.peakY);
  json.number("mean_contact", f.meanContact);
  json.number("contact_area", f.contactArea);
  json.integer("nodes_in_contact", f.contactCells);
  json.number("force", map.force.force);
  // Without a centre of pressure the stored coordinates are not used, so both keys stay present
  // and hold null.
  json.number("cop_x", map.force.hasCentre ? map.force.centreX : kNone);
  json.number("cop_y", map.force.hasCentre ? map.force.centreY : kNone);
  json.endObject();
}

}  // namespace

void writeJson(FILE* out, const Comparison& c, const ForceComparison& forces,
               const SearchResult* search, const MapResult& model, const MapResult& film,
               const char* unit) {
  maps::JsonWriter json(out);
  // writeFigures neither opens nor finishes the outer object, so a caller with its own open object
  // can add further members round these.
  writeFigures(json, c, forces, search, model, film, unit);
  json.finish();
}

void writeFigures(maps::JsonWriter& json, const Comparison& c, const ForceComparison& forces,
                  const SearchResult* search, const MapResult& model, const MapResult& film,
                  const char* unit) {
  json.number("rotation_deg", c.aligned.rotationDeg);
  json.number("shift_x", c.aligned.shiftX);
  json.number("shift_y", c.aligned.shiftY);
  json.boolean("mirrored", c.aligned.mirrored);
  if (search != nullptr && search->hasRunnerUp) {
    json.beginObject("runner_up");
    json.number("rotation_deg", search->runnerUp.rotationDeg);
    json.number("shift_x", search->runnerUp.shiftX);
    json.number("shift_y", search->runnerUp.shiftY);
    json.boolean("mirrored", search->runnerUp.mirrored);
    json.number("rms", search->runnerUpRms);
    json.endObject();
  } else {
    // The key is there either way: an object when the search has a runner-up, otherwise null.
    json.number("runner_up", kNone);
  }
  json.boolean("uncertain", search != nullptr && search->uncertain());
  json.text("unit", unit);
  json.number("rms_as_placed", c.rmsPlaced);
  json.number("rms_aligned", c.rmsAligned);
  json.number("misalignment_error", c.misalignment);
  json.number("magnitude_error", c.magnitude);
  json.number("dice", c.dice);
  json.number("correlation", c.correlation);
  json.number("peak_ratio", c.peakRatio);
  json.number("mean_ratio", c.meanRatio);
  json.number("area_ratio", c.areaRatio);
  json.number("peak_distance", c.peakDistance);
  json.number("force_ratio", forces.ratio);
  json.number("cop_distance", forces.centreDistance);
  // Unlike the other figures, this key is left out when its value is NaN, as it is without a
  // footprint.
  if (std::isfinite(c.filmCovers)) json.number("film_covers", c.filmCovers);
  mapObject(json, "model", model);
  mapObject(json, "film", film);
}

// `film` must hold one entry per model bin in the model's row-major order, since index i serves
// both.
void writeCsv(FILE* out, const Field& model, const Carried& film, bool footprint) {
  std::fputs("x,y,model,film,difference\n", out);
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      const std::size_t i = model.index(c, r);
      // Seventeen significant digits let a reader recover the exact double.
      std::fprintf(out, "%.17g,%.17g", model.xAt(c), model.yAt(r));
      // With a footprint, a cover of 0.4 leaves film and difference empty while 0.5 prints them;
      // the negated test sends a NaN cover to the empty side too.
      if (model.valid[i] != 0 && footprint && !(film.cover[i] >= kFilmContactPart)) {
        std::fprintf(out, ",%.17g,,\n", model.value[i]);
      } else if (model.valid[i] != 0) {
        std::fprintf(out, ",%.17g,%.17g,%.17g\n", model.value[i], film.value[i],
                     model.value[i] - film.value[i]);
      } else {
        std::fputs(",,,\n", out);
      }
    }
  }
}

}  // namespace match
