// gen_mesh: writes a small tetrahedral block mesh as node and tetrahedron
// lines, for trying tetdeck and for its sample.
//
//   gen_mesh [nx ny nz [spacing]]     (defaults 2 2 1 and 2.5)
//
// The block of nx * ny * nz cubes is centred on the origin; each cube is
// split into six tetrahedra around its main diagonal, each with its nodes in
// the order that gives a positive volume. The mesh goes to standard output.
#include <cstdio>
#include <cstdlib>

namespace {

int usage() {
  std::fprintf(stderr, "Usage: gen_mesh [nx ny nz [spacing]]  (cubes per axis 1 to 100, spacing > 0)\n");
  return 2;
}

bool parseCount(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > 100) return false;
  value = static_cast<int>(v);
  return true;
}

struct Point {
  double x, y, z;
};

double volume6(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
  return ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx);
}

}  // namespace

int main(int argc, char** argv) {
  int n[3] = {2, 2, 1};
  double spacing = 2.5;
  if (argc != 1 && argc != 4 && argc != 5) return usage();
  if (argc >= 4) {
    for (int i = 0; i < 3; ++i) {
      if (!parseCount(argv[i + 1], n[i])) return usage();
    }
  }
  if (argc == 5) {
    char* end = nullptr;
    spacing = std::strtod(argv[4], &end);
    if (end == argv[4] || *end != '\0' || !(spacing > 0.0) || spacing > 1e6) return usage();
  }
  const int px = n[0] + 1, py = n[1] + 1, pz = n[2] + 1;
  auto number = [&](int i, int j, int k) { return 1 + i + px * (j + py * k); };
  auto point = [&](int i, int j, int k) {
    return Point{(i - 0.5 * n[0]) * spacing, (j - 0.5 * n[1]) * spacing, (k - 0.5 * n[2]) * spacing};
  };

  std::printf("BEGIN mesh: %d x %d x %d cubes of %g, six tetrahedra each\n", n[0], n[1], n[2], spacing);
  for (int k = 0; k < pz; ++k)
    for (int j = 0; j < py; ++j)
      for (int i = 0; i < px; ++i) {
        const Point p = point(i, j, k);
        std::printf("*node(%d,%.6f,%.6f,%.6f)\n", number(i, j, k), p.x, p.y, p.z);
      }
  std::printf("END nodes\n");

  // The six paths from corner 0 to corner 7 along the cube's edges, one
  // axis at a time: every permutation of the three axes.
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int elemNum = 0;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i)
        for (const auto& order : orders) {
          int corner[3] = {i, j, k};
          int nodes[4];
          Point points[4];
          nodes[0] = number(corner[0], corner[1], corner[2]);
          points[0] = point(corner[0], corner[1], corner[2]);
          for (int s = 0; s < 3; ++s) {
            ++corner[order[s]];
            nodes[s + 1] = number(corner[0], corner[1], corner[2]);
            points[s + 1] = point(corner[0], corner[1], corner[2]);
          }
          if (volume6(points[0], points[1], points[2], points[3]) < 0.0) {
            const int t = nodes[2];
            nodes[2] = nodes[3];
            nodes[3] = t;
          }
          std::printf("*tetra4(%d,1,%d,%d,%d,%d)\n", ++elemNum, nodes[0], nodes[1], nodes[2], nodes[3]);
        }
  std::printf("END tetra4\n");
  return 0;
}
