// One line of the block a loader walks (*NODE or *NODAL_RESULTS): the
// node number, then the values for a wanted node.
#pragma once

#include "deck.h"

namespace domeflat {

enum class Line {
  Wanted,  // the wanted node's number and values are read
  Skip,    // a comment line ("$") or another node
  End,     // a keyword line ("*"): the block ends
  Failed,  // the number or the values did not read (the message is printed)
};

// Reads a record in the written columns: the whole line, else false and
// nothing stored (fixedrecord's readers).
using ColumnReader = bool (*)(const char* text, int& number, double* values);

// A record `columns` takes holds no "$" or "*", so it is read at once. Any
// other line is tested for "$" and then "*" and scanned as "%d" and then
// "%*d%lf..." (`count` values) read it, the values only when the number is
// `wanted`; when they do not read, `valueError` is printed.
Line readLine(const deck::LineReader& reader, ColumnReader columns, long long wanted, int& number,
              double* values, int count, const char* valueError);

}  // namespace domeflat
