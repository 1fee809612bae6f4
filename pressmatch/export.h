// The figures as one JSON object and the bins as CSV rows.
#pragma once

#include <cstdio>

#include "comparison.h"
#include "contact.h"
#include "figures.h"
#include "force.h"
#include "jsonwrite.h"
#include "resample.h"
#include "search.h"

namespace match {

// One map's own figures and contact force, for its object.
struct MapResult {
  const maps::Figures& figures;
  const maps::ContactForce& force;
};

// The object of the figures: the transform, the runner-up of the search
// and whether the alignment is uncertain (`search` null: no search, the
// runner-up null), the RMS figures, the likeness figures, with the film's
// footprint the part of the model's contact on it (film_covers), and one
// object per map with its figures and its contact force. Lengths in the
// common unit `unit`.
void writeJson(FILE* out, const Comparison& c, const ForceComparison& forces,
               const SearchResult* search, const MapResult& model, const MapResult& film,
               const char* unit);

// The members of that object, into an object `json` holds open.
void writeFigures(maps::JsonWriter& json, const Comparison& c, const ForceComparison& forces,
                  const SearchResult* search, const MapResult& model, const MapResult& film,
                  const char* unit);

// "x,y,model,film,difference" and one row per model bin from the smallest
// y, each row from the smallest x: the compared model pressure, the aligned
// film and their difference; a bin with no value has its three fields empty.
// With the film's `footprint`, a bin off the film (less than
// kFilmContactPart on it) has its film and difference empty.
void writeCsv(FILE* out, const Field& model, const Carried& film, bool footprint = false);

}  // namespace match
