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
// write, -14 the final circle write, -15 the closing lines did not reach
// the output. The model is released before returning; the caller's guards
// close the streams.
int runFlattening(const FlattenSettings& s);

}  // namespace domeflat
