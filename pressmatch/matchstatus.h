// The exit statuses of pressmatch besides those of the map library.
#pragma once

namespace match {

enum MatchStatus : int {
  optimiserFailure = -17,  // the local optimiser of the alignment failed
  unitsDiffer = -11,  // -pixel and -filmpixel name different units
  noContact = -12,    // a map has no node above its threshold
  noOverlap = -14,    // the film covers none of the model's compared bins
};

}  // namespace match
