// The scan of skinmax: the largest node number that the shells of a deck's
// first "*ELEMENT_SHELL_THICKNESS" block use.
#pragma once

#include <cstdio>

namespace skinmax {

// Reads `deck` from its current position up to the end of its first
// "*ELEMENT_SHELL_THICKNESS" block (the first later line holding "*"; a
// comment holding "*" ends it too) and returns the largest of the four node
// numbers of its shell records, 0 when no number above 0 was found. Each
// record is a connectivity line followed by a thickness line that is passed
// over unread. With `printProgress` prints each record's nodes and the
// maximum at the end of the block.
//
// Prints a line for each failure and returns its code:
//   -3 the deck is empty, -4 no line holds the keyword, -5 the keyword line
//   is the last line, -6 a record does not give two integers and four node
//   numbers (a blank line too), -7 a record is the last line.
// A deck that ends inside the block without a "*" line is no failure: it
// prints a warning, the block ends with the file and the maximum so far is
// returned.
int scanShells(FILE* deck, bool printProgress);

}  // namespace skinmax
