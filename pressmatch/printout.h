// The lines that pressmatch prints about the search and the comparison.
#pragma once

#include <string>

#include "comparison.h"
#include "report.h"
#include "search.h"

namespace match {

// The search, the runner-up and, when the alignment is uncertain, a warning
// line that says why.
void printSearch(const SearchResult& search, const maps::LengthUnit& unit);

// Why two distinct placements fit about alike, for the warning line.
std::string uncertainWhy(const SearchResult& search);

// `limit` is the -limit value (ignored without it); `aboveLimit` the model's
// contact bins above it, `binArea` the area of one model bin.
void printComparison(const Comparison& c, const ForceComparison& forces,
                     const maps::Figures& filmFigures, const maps::LengthUnit& unit,
                     bool limitGiven, double limit, int aboveLimit, int modelContact,
                     double binArea);

}  // namespace match
