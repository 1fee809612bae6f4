// The copy loop of flipwind: a keyword deck copied line by line with the
// shells of its "*ELEMENT_SHELL_THICKNESS" blocks turned the other way.
#pragma once

#include <cstdio>

namespace flipwind {

// Outcome of a copy; the values are the program's exit statuses.
enum class Reverse {
  done = 0,
  badConnectivity = -3,  // a line inside a shell block does not hold six integers
  noThicknessLine = -4,  // the input ends directly behind a connectivity line
  badThickness = -5,     // the line behind a connectivity line does not hold four reals
};

// Copies `in` to `out` up to the end of `in`. Every line is written as read,
// except the two lines of each shell inside a shell block (from a line
// holding "*ELEMENT_SHELL_THICKNESS" to the next line holding "*"; a line
// holding "$" neither starts nor ends one, and a block-ending line that holds
// the keyword starts the next block). A triangle n1 n2 n3 n3 is written
// n3 n2 n1 n1 with t3 t2 t1 t1; any other shell is reversed whole, n4 n3 n2 n1
// with t4 t3 t2 t1, so a second copy gives back the first.
//
// On failure returns at once; the lines written before it stay in `out`
// (for noThicknessLine and badThickness, the rewritten connectivity line of
// the failing shell too). Does not check the writes; the caller does.
Reverse reverseShells(FILE* in, FILE* out);

}  // namespace flipwind
