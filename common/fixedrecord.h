// Quick reading of the fixed-column records the suite writes (see deck.h):
// "%8d" integers and "%16.8lf" reals. A record is read here only when every
// field has exactly that shape, and then gives exactly the values that
// sscanf with "%d" or "%lf" per field gives; any other text is left to the
// general reader (numparse), so callers fall back to it on false.
#pragma once

#include <cstddef>

namespace fixedrecord {

// "%8d%16.8lf%16.8lf%16.8lf" and then the end of the text or the line end
// ("\n" or "\r\n", nothing after the record: such a line holds no "$" or
// "*"): true with the number and the place, else false and nothing stored.
bool readNode(const char* text, int& number, double xyz[3]);
// "%8d%16.8lf" (a result record: the number and one value), the same way.
bool readResult(const char* text, int& number, double& value);
// "%8d" x 6, the same way. `readable`: how many bytes from `text` on may be
// read whatever the text's end (a line reader's buffer); with room for the
// record and its line end the text is not measured first.
bool readShell(const char* text, int v[6], std::size_t readable = 0);
// "%16.8lf" x 4, the same way.
bool readThickness(const char* text, double t[4]);

// A record that readShell / readThickness read and whose every field is
// exactly what "%8d" / "%16.8lf" print for the value read from it (no
// leading zero, no "-0" integer): writing the values again gives the same
// fields, so a copy may take the text as it is.
// `readable` as for readShell.
bool printedShell(const char* text, std::size_t readable = 0);
bool printedThickness(const char* text, std::size_t readable = 0);

}  // namespace fixedrecord
