/*
 * Builds pressure decks as text and reads PNG files back into pixels that can be compared. A grid
 * of nodes and shells comes first, from a row-major list of values, and is then printed as
 * fixed-width records. The plate and disc decks are the same grid builder with fixed sizes and
 * origins. Reading a picture fills a flat RGB buffer, which the pixel lookup then indexes.
 */
#include "fixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace fixtures {

std::string deckText(const std::vector<Node>& nodes, const std::vector<Shell>& shells,
                     bool complete) {
  std::string s = "*KEYWORD\n$Grid Nodes\n*NODE\n";
  char line[200];
  for (const Node& n : nodes) {
    // Eight decimals keep a pressure of 1e-6 as 0.00000100; anything under 5e-9 would print as
    // zero.
    std::snprintf(line, sizeof line, "%8d%16.8lf%16.8lf%16.8lf\n", n.number, n.x, n.y, n.z);
    s += line;
  }
  s += "$Grid Connectivity with Pressure Shells\n*ELEMENT_SHELL_THICKNESS\n";
  for (const Shell& e : shells) {
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n", e.number, 2, e.node[0], e.node[1],
                  e.node[2], e.node[3]);
    s += line;
    std::snprintf(line, sizeof line, "%16.8lf%16.8lf%16.8lf%16.8lf\n", e.pressure[0],
                  e.pressure[1], e.pressure[2], e.pressure[3]);
    s += line;
  }
  if (complete) s += "*END\n";
  return s;
}

GridDeck gridDeck(int nx, int ny, double x0, double y0, double dx, double dy, int first,
                  const std::vector<double>& values) {
  GridDeck d;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) d.nodes.push_back({first + r * nx + c, x0 + c * dx, y0 + r * dy, 0.0});
  int number = 1;
  for (int r = 0; r + 1 < ny; ++r) {
    for (int c = 0; c + 1 < nx; ++c) {
      // Corners run around the cell, not row by row: the plate's first shell has indices 0, 1, 4,
      // 3, so nodes 101, 102, 105, 104.
      const int b[4] = {r * nx + c, r * nx + c + 1, (r + 1) * nx + c + 1, (r + 1) * nx + c};
      Shell e{number++, {}, {}};
      for (int k = 0; k < 4; ++k) {
        e.node[k] = first + b[k];
        // Shells that share a node repeat its value, so they agree there. `values` needs nx * ny
        // entries.
        e.pressure[k] = values[static_cast<size_t>(b[k])];
      }
      d.shells.push_back(e);
    }
  }
  return d;
}

const std::vector<double> kPlateValues = {1e-6, 1.0, 0.3275, 2.0, 3.0, 1.0, 4.0, 1e-6, 2.0};

GridDeck plateDeck(const std::vector<double>& values) {
  return gridDeck(3, 3, -2.0, -1.0, 2.0, 1.0, 101, values);
}

// Corners lie hypot(1.5, 1.5) = 2.12 from the origin, beyond the radius of 2; their neighbours lie
// at 1.58.
const std::vector<double> kDiscValues = {500.0, 1e-6, 1.0, 500.0, 2.0, 3.0,  1e-6, 1.0,
                                         4.0,   1e-6, 2.0, 1e-6,  500.0, 1e-6, 3.0, 500.0};

GridDeck discDeck(const std::vector<double>& values) {
  return gridDeck(4, 4, -1.5, -1.5, 1.0, 1.0, 1, values);
}

maps::Rgb Png::at(int x, int y) const {
  // No range check: x and y must lie inside the picture.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool readPng(const std::string& path, Png& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  // Set after the header is read, which stores the file's own format here, and before
  // PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool done = png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return done;
}

}  // namespace fixtures
