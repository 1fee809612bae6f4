/*
 * Sorts one line for the loops of both loaders, trying the quick column reader before the general
 * scan.
 */
#include "loader_line.h"

#include <cstdio>

#include "numparse.h"

namespace domeflat {

Line readLine(const deck::LineReader& reader, ColumnReader columns, long long wanted, int& number,
              double* values, int count, const char* valueError) {
  // The wider type of wanted keeps a value beyond int from wrapping onto a real number; it simply
  // matches nothing.
  if (columns(reader.text(), number, values)) return number == wanted ? Line::Wanted : Line::Skip;
  if (reader.isComment()) return Line::Skip;
  if (reader.isKeyword()) return Line::End;
  numparse::Scanner scan(reader.text());
  if (!scan.readInt(number)) {
    std::printf("Error reading node number.\n");
    return Line::Failed;
  }
  // Values of other nodes stay unparsed here, so a malformed one does not stop the load.
  if (number != wanted) return Line::Skip;
  for (int k = 0; k < count; ++k) {
    if (!scan.readReal(values[k])) {
      std::fputs(valueError, stdout);
      return Line::Failed;
    }
  }
  return Line::Wanted;
}

}  // namespace domeflat
