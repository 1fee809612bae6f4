// Small helpers for the stage tests: models built from hand-made clouds and
// in-memory text streams.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hemisphere.h"

namespace cloudtest {

// A model holding the given nodes, pressures all 1.0.
inline std::unique_ptr<domeflat::Hemisphere> modelOf(const std::vector<domeflat::Point3>& nodes,
                                                     int xres = 1, int yres = 1,
                                                     domeflat::Point3 origin = {}) {
  auto m = std::make_unique<domeflat::Hemisphere>(static_cast<int>(nodes.size()), 1, xres, yres,
                                                  origin.x, origin.y, origin.z);
  for (int i = 0; i < m->numNodes; ++i) {
    m->x[i] = nodes[static_cast<size_t>(i)].x;
    m->y[i] = nodes[static_cast<size_t>(i)].y;
    m->z[i] = nodes[static_cast<size_t>(i)].z;
    m->pressure[i] = 1.0;
  }
  return m;
}

// The exact test hemisphere: centre (1, 2, 3), radius 5, the pole and four
// rim points a quarter circle apart.
inline std::vector<domeflat::Point3> exactDome() {
  return {{1, 2, 8}, {6, 2, 3}, {-4, 2, 3}, {1, 7, 3}, {1, -3, 3}};
}

struct StreamCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

// A temporary stream holding `text`, rewound.
inline Stream textStream(const std::string& text) {
  Stream s(std::tmpfile());
  std::fputs(text.c_str(), s.get());
  std::rewind(s.get());
  return s;
}

// Everything written to the stream, from its start.
inline std::string contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  return all;
}

}  // namespace cloudtest
