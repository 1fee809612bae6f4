// The study's summary picture: one Bland-Altman plot per quantity both maps
// have (model - film against their mean, a mark per specimen, the bias and
// the 95 % limits as lines, each condition its own marker and colour) and a
// bar chart of the misalignment and magnitude errors per specimen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "summary.h"

namespace study {

constexpr int kFigureWidth = 1200, kFigureHeight = 1100;

// The frame of the plot of quantity k (0 to 3, kQuantities' order: two
// plots a row) and, k = 4, of the bar chart below them, in pixels.
struct Frame {
  double left, top, width, height;
};
Frame plotFrame(int k);

// Each axis of a plot spans the least to the largest value it shows (the
// marks, and on the difference axis the bias, the limits and 0), widened
// by a tenth of that span each way, or by 1 when all the values are one.
// The marks' centres lie on the values there, the colour of condition c
// (the conditions in the order of the groups, the rows without a condition
// last) filling them.
struct Rgb {
  std::uint8_t r, g, b;
};
Rgb conditionColour(std::size_t c);

// One point of the study: a row compared.
struct Point {
  std::string name;       // specimen[-condition]
  std::size_t condition;  // its colour and marker
  const match::Outcome* outcome;
};

// Draws the picture into `out` as PNG; `bias` holds the agreement over all
// rows, one per kQuantities. False when the PNG did not reach `out`.
bool writeSummaryFigure(FILE* out, const std::vector<Point>& points,
                        const std::vector<Agreement>& bias, const std::vector<std::string>& conditions);

// Frees the font caches that drawing text fills (cairo's and fontconfig's),
// so that a leak check at the end of a process finds none; for the end of
// a run, with no picture being drawn.
void releaseFontCaches();

}  // namespace study
