// The flattening run: builds the model from the settings, runs the stages
// in their order with their progress lines, writes the chosen dumps and the
// circle grid between "*KEYWORD" and "*END", and gives the exit status.
#pragma once

#include "settings.h"

namespace domeflat {

// 0 on success; otherwise the failing stage's status after its failure
// line: -2 the model cannot be built (image too large, no memory), -3
// nodes, -4 fit, -5 sphere, -6 femur frame, -7 plane, -8 pressures, -9
// image, -11 a node dump, -12 the element copy, -13 the chosen circle
// write, -14 the final circle write, -16 (after "Failure reading file %s")
// an input met a read error and the closing line is left out. The model
// is released before returning; the caller checks and closes the streams.
int runFlattening(const FlattenSettings& s);

}  // namespace domeflat
