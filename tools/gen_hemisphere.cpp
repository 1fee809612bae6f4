// Writes a synthetic flattening case into a folder:
//   mesh.k       a hemispherical surface: "*NODE" (pole first, then rings
//                down to the rim) and an "*ELEMENT_SOLID" block
//   pressure.k   a "*NODAL_RESULTS" block with a smooth contact patch that
//                falls below zero far from its centre
//   landmarks.txt  the three rim landmarks as domeflat options
// and prints the node count and the landmark options.
//
// gen_hemisphere <folder> [-rings n] [-segments n] [-radius r]
//                [-centre x y z] [-nstart n] [-pstart n] [-noise a] [-seed n]
//
// The hemisphere opens towards -z: its pole is at centre + (0, 0, r), its
// rim at the height of the centre. Nodes count 1 + rings * segments.
// -noise a scales each node's distance from the centre by 1 + a * u with u
// uniform in [-1, 1] from a fixed generator, so a seed repeats a case.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "deck.h"

namespace {

struct Options {
  std::string folder;
  int rings = 12;
  int segments = 48;
  double radius = 20.0;
  double cx = 10.0, cy = -5.0, cz = 30.0;
  int nodeStart = 1;
  int pressureStart = 1;
  double noise = 0.0;
  unsigned seed = 1;
};

[[noreturn]] void usage() {
  std::printf(
      "Usage: gen_hemisphere <folder> [-rings n] [-segments n] [-radius r] [-centre x y z]\n"
      "                      [-nstart n] [-pstart n] [-noise a] [-seed n]\n");
  std::exit(1);
}

double realArg(int argc, char** argv, int& i) {
  if (i + 1 >= argc) usage();
  char* end = nullptr;
  const double v = std::strtod(argv[++i], &end);
  if (end == argv[i] || *end != '\0') usage();
  return v;
}

int intArg(int argc, char** argv, int& i) {
  if (i + 1 >= argc) usage();
  char* end = nullptr;
  const long v = std::strtol(argv[++i], &end, 10);
  if (end == argv[i] || *end != '\0' || v < -1000000000L || v > 1000000000L) usage();
  return static_cast<int>(v);
}

Options parse(int argc, char** argv) {
  if (argc < 2) usage();
  Options o;
  o.folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-rings") == 0) {
      o.rings = intArg(argc, argv, i);
    } else if (std::strcmp(a, "-segments") == 0) {
      o.segments = intArg(argc, argv, i);
    } else if (std::strcmp(a, "-radius") == 0) {
      o.radius = realArg(argc, argv, i);
    } else if (std::strcmp(a, "-centre") == 0) {
      o.cx = realArg(argc, argv, i);
      o.cy = realArg(argc, argv, i);
      o.cz = realArg(argc, argv, i);
    } else if (std::strcmp(a, "-nstart") == 0) {
      o.nodeStart = intArg(argc, argv, i);
    } else if (std::strcmp(a, "-pstart") == 0) {
      o.pressureStart = intArg(argc, argv, i);
    } else if (std::strcmp(a, "-noise") == 0) {
      o.noise = realArg(argc, argv, i);
    } else if (std::strcmp(a, "-seed") == 0) {
      o.seed = static_cast<unsigned>(intArg(argc, argv, i));
    } else {
      usage();
    }
  }
  if (o.rings < 1 || o.segments < 3 || !(o.radius > 0.0)) usage();
  return o;
}

FILE* create(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::printf("cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return f;
}

constexpr double kPi = 3.14159265358979323846;

// Direction of ring i (0 = pole), segment j.
void direction(const Options& o, int i, int j, double& ux, double& uy, double& uz) {
  const double theta = i * (kPi / 2.0) / o.rings;
  const double phi = (i == 0) ? 0.0 : 2.0 * kPi * j / o.segments;
  ux = std::sin(theta) * std::cos(phi);
  uy = std::sin(theta) * std::sin(phi);
  uz = std::cos(theta);
}

// Contact pressure: a smooth patch around one direction, negative far away
// so that the program's floor has something to do.
double pressureAt(double ux, double uy, double uz) {
  const double theta0 = 35.0 * kPi / 180.0, phi0 = 60.0 * kPi / 180.0;
  const double px = std::sin(theta0) * std::cos(phi0), py = std::sin(theta0) * std::sin(phi0),
               pz = std::cos(theta0);
  const double c = std::fmax(-1.0, std::fmin(1.0, ux * px + uy * py + uz * pz));
  const double angle = std::acos(c);
  const double sigma = 0.35;
  return 4.0 * std::exp(-(angle * angle) / (2.0 * sigma * sigma)) - 0.2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::mt19937 random(o.seed);
  const auto uniform = [&random]() { return static_cast<double>(random()) / 4294967295.0 * 2.0 - 1.0; };

  FILE* mesh = create(o.folder + "/mesh.k");
  FILE* results = create(o.folder + "/pressure.k");
  std::fprintf(mesh, "*KEYWORD\n$ synthetic hemisphere, %d rings of %d nodes\n*NODE\n", o.rings,
               o.segments);
  std::fprintf(results, "*KEYWORD\n$ synthetic contact pressure\n*NODAL_RESULTS\n");

  long long count = 0;
  for (int i = 0; i <= o.rings; ++i) {
    const int inRing = (i == 0) ? 1 : o.segments;
    for (int j = 0; j < inRing; ++j) {
      double ux, uy, uz;
      direction(o, i, j, ux, uy, uz);
      const double r = o.radius * (1.0 + o.noise * uniform());
      const int number = static_cast<int>(o.nodeStart + count);
      deck::writeNode(mesh, number, o.cx + r * ux, o.cy + r * uy, o.cz + r * uz);
      std::fprintf(results, "%8d%16.8f\n", static_cast<int>(o.pressureStart + count),
                   pressureAt(ux, uy, uz));
      ++count;
    }
  }

  // Solids between neighbouring rings (the pole fan degenerate), each given
  // its surface corners twice: enough for a deck whose block is copied.
  std::fprintf(mesh, "*ELEMENT_SOLID\n");
  const auto node = [&o](int i, int j) {
    if (i == 0) return o.nodeStart;
    return o.nodeStart + 1 + (i - 1) * o.segments + (j % o.segments);
  };
  int element = 1;
  for (int i = 0; i < o.rings; ++i) {
    for (int j = 0; j < o.segments; ++j) {
      const int n1 = node(i, j), n2 = node(i + 1, j), n3 = node(i + 1, j + 1),
                n4 = (i == 0) ? n3 : node(i, j + 1);
      std::fprintf(mesh, "%8d%8d%8d%8d%8d%8d%8d%8d%8d%8d\n", element, 1, n1, n2, n3, n4, n1, n2, n3,
                   n4);
      ++element;
    }
  }
  std::fprintf(mesh, "*END\n");
  std::fprintf(results, "*END\n");
  std::fclose(mesh);
  std::fclose(results);

  // Landmarks on the rim: anterior and posterior at the two ends of a
  // diameter, lateral a quarter circle from both, so that the frame's pole
  // is the hemisphere's pole.
  char line[512];
  std::snprintf(line, sizeof line, "-anterior %.10g %.10g %.10g -lateral %.10g %.10g %.10g "
                "-posterior %.10g %.10g %.10g",
                o.cx, o.cy + o.radius, o.cz, o.cx + o.radius, o.cy, o.cz, o.cx, o.cy - o.radius, o.cz);
  FILE* marks = create(o.folder + "/landmarks.txt");
  std::fprintf(marks, "%s\n", line);
  std::fclose(marks);
  std::printf("nodes %lld\n%s\n", count, line);
  return 0;
}
