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

// The 3 x 3 deck of the tests: x -2, 0, 2; y -1, 0, 1; nodes 101 to 109.
// Rows from the smallest y: {1e-6, 1, 0.3275}, {2, 3, 1}, {4, 1e-6, 2}. No
// node lies outside the disc it spans, so it is a film deck whatever it
// holds; (2, -1) is a white pixel of the default calibration.
extern const std::vector<double> kPlateValues;
GridDeck plateDeck(const std::vector<double>& values = kPlateValues);

// The 4 x 4 disc deck of the tests: x and y -1.5, -0.5, 0.5, 1.5 (cells of
// 1, a disc of radius 2 about the origin), nodes 1 to 16. Its four corners
// lie outside the disc and hold 500; rows from the smallest y:
// {500, 1e-6, 1, 500}, {2, 3, 1e-6, 1}, {4, 1e-6, 2, 1e-6}, {500, 1e-6, 3, 500}.
// Above 1e-6: 1, 2, 3, 1, 4, 2, 3: 7 nodes, sum 16.
extern const std::vector<double> kDiscValues;
GridDeck discDeck(const std::vector<double>& values = kDiscValues);

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  maps::Rgb at(int x, int y) const;
};
// Reads an RGB PNG; false when the file is no PNG.
bool readPng(const std::string& path, Png& png);

}  // namespace fixtures
