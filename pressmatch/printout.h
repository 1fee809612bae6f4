// The lines that pressmatch prints about the search and the comparison.
#pragma once

#include "comparison.h"
#include "report.h"
#include "search.h"

namespace match {

void printSearch(const SearchResult& search, bool mirror);

// `limit` is the -limit value (ignored without it); `aboveLimit` the model's
// contact bins above it, `binArea` the area of one model bin.
void printComparison(const Comparison& c, const maps::Figures& filmFigures,
                     const maps::LengthUnit& unit, bool limitGiven, double limit, int aboveLimit,
                     int modelContact, double binArea);

}  // namespace match
