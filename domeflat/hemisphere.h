// The model of the flattening: the nodes of a hemispherical surface, their
// pressures, the image bins of the flattened disc and the geometry found on
// the way. Every stage of the run is one operation; each returns true or
// false and prints its own progress lines.
#pragma once

#include <cstdio>
#include <cstddef>
#include <memory>
#include <utility>

#include "distance.h"

namespace domeflat {

// The image's value of a bin outside the disc, and the least mean pressure
// a bin inside it takes.
constexpr double kOutsideBin = 500.0;
constexpr double kPressureFloor = 1e-6;

// An owned array of doubles indexed by signed counts, as the stages count.
class DoubleArray {
 public:
  DoubleArray() = default;
  explicit DoubleArray(std::unique_ptr<double[]> data) : data_(std::move(data)) {}
  double& operator[](std::ptrdiff_t i) const { return data_.get()[i]; }
  double* get() const { return data_.get(); }
  explicit operator bool() const { return data_ != nullptr; }
  void reset() { data_.reset(); }

 private:
  std::unique_ptr<double[]> data_;
};

struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class Hemisphere {
 public:
  // Allocates x, y, z and pressure with numNodes entries and image with
  // xres * yres entries (not cleared), once. The caller keeps numNodes >= 0,
  // xres, yres >= 1 and numNodes + xres * yres within int; when memory runs
  // out, allocated() is false and no stage may run.
  Hemisphere(int numNodes, int nodeStart, int xres, int yres, double ox, double oy, double oz);
  virtual ~Hemisphere();
  Hemisphere(const Hemisphere&) = delete;
  Hemisphere& operator=(const Hemisphere&) = delete;

  bool allocated() const { return x && y && z && pressure && image; }

  // Reads the first "*NODE" block of fk, storing the wanted nodes in order:
  // nodeStart, nodeStart + 1, ... or, with a list stream fnn, the listed
  // indexes counted from nodeStart. Stops once numNodes nodes are stored.
  // False (after its message) when the block is missing, a line in it does
  // not parse, the list is refused, or fewer than numNodes nodes were found.
  bool loadNodes(FILE* fk, FILE* fnn);

  // Iterative least-squares sphere fit from originX/Y/Z (or the node mean
  // when all three are 0.0). True when the centre settled within maxitrs
  // passes; then radius and originX/Y/Z hold the sphere, else all are 0.0.
  bool fitSphere(int maxitrs);

  // The one straight-line distance of the stages.
  // Inline: the binning and the transforms take it once per bin or node.
  static double distance(double x1, double y1, double z1, double x2, double y2, double z2) {
    return pointDistance(x1, y1, z1, x2, y2, z2);
  }
  // out = a x b. Always true.
  static bool cross(const Point3& a, const Point3& b, Point3& out);
  // Moves the point along the ray from the centre onto the sphere. False,
  // leaving the point as it was, when the point is at the centre (or its
  // distance from it is not a finite positive number).
  bool toSphereSurface(double& px, double& py, double& pz) const;
  // Every node onto the sphere; false at the first node toSphereSurface
  // refuses (the nodes before it are already moved).
  bool toSphere();
  // Rotates and shifts the nodes into the frame built from the three
  // landmarks and prints where the landmarks land. False, before any node
  // is changed, when a landmark is at the centre or an axis has no length.
  bool toFemurFrame(Point3 anterior, Point3 lateral, Point3 posterior);
  // Flattens the nodes onto the disc in z = 0 and sets width and height.
  // A node with x = 0 and y = 0 takes the angle 0. Always true.
  bool toPlane();

  // Reads one pressure per loaded node from the "*NODAL_RESULTS" block of
  // fp (results pressureStart, pressureStart + 1, ... or the listed indexes
  // of fpn counted from pressureStart), floored at 1e-6. True when exactly
  // numNodes pressures were stored.
  bool loadPressures(FILE* fp, FILE* fpn, int pressureStart);

  // The three nodes nearest to the point and nearer than radius, ties to
  // the lower index, 0 for places no node reaches (the plain scan). True.
  bool nearestThree(double px, double py, double pz, int& nn1, int& nn2, int& nn3) const;
  // Fills every image bin: the mean pressure of the three nearest nodes
  // inside the disc, 500.0 outside. With a gap above 0, a bin inside the
  // disc whose nearest node lies farther than gap is 500.0 too, and
  // gapBins counts them. False only without nodes.
  bool mapToImage(int xres, int yres, double gap = 0.0);
  // Appends the grid nodes and pressure shells of the image to out. False
  // when a write to out failed.
  bool writeCircle(FILE* out, int xres, int yres) const;

  // Appends the nodes as a "*NODE" block and asks on the console whether to
  // add the centre node. False when a write to out failed.
  bool writeNodes(FILE* out) const;
  // Copies the "*ELEMENT_SOLID" block of fe to out. False when fe has no
  // such block or a write to out failed.
  bool writeSolidElements(FILE* out, FILE* fe) const;
  // Announces and performs output 1 (nodes), 2 (solids) or 3 (circle);
  // false for any other option or when the output fails.
  bool writeOutput(FILE* out, FILE* fe, int xres, int yres, int option) const;

  int numNodes;
  int nodeStart;
  DoubleArray x;
  DoubleArray y;
  DoubleArray z;
  DoubleArray pressure;
  DoubleArray image;
  double radius;
  double originX;
  double originY;
  double originZ;
  double width;
  double height;
  long long gapBins = 0;
};

}  // namespace domeflat
