// Small hand-made pressure decks and a PNG reader for the pressmap tests.
#pragma once

#include <string>
#include <vector>

#include "colourmap.h"

namespace fixtures {

struct Node {
  int number;
  double x, y, z;
};
struct Shell {
  int number;
  int node[4];
  double pressure[4];
};

// "*KEYWORD", a "*NODE" block, a "*ELEMENT_SHELL_THICKNESS" block and,
// when `complete`, "*END", in the writers' record layouts.
std::string deckText(const std::vector<Node>& nodes, const std::vector<Shell>& shells,
                     bool complete = true);

// An nx x ny grid at (x0 + c * dx, y0 + r * dy), numbered first, first + 1,
// ... row by row from the smallest y, with one shell per cell whose corner
// thicknesses are `values` (row-major from the smallest y).
struct GridDeck {
  std::vector<Node> nodes;
  std::vector<Shell> shells;
};
GridDeck gridDeck(int nx, int ny, double x0, double y0, double dx, double dy, int first,
                  const std::vector<double>& values);

// The 3 x 3 disc-like deck of the tests: x -2, 0, 2; y -1, 0, 1; nodes 101
// to 109. Rows from the smallest y: {1e-6, 1, 500}, {2, 3, 1}, {4, 1e-6, 2}.
extern const std::vector<double> kPlateValues;
GridDeck plateDeck(const std::vector<double>& values = kPlateValues);

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  maps::Rgb at(int x, int y) const;
};
// Reads an RGB PNG; false when the file is no PNG.
bool readPng(const std::string& path, Png& png);

}  // namespace fixtures
