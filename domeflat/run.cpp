#include "run.h"

#include <climits>

#include "deck.h"
#include "frame.h"
#include "hemisphere.h"

namespace domeflat {
namespace {

// The node dump after a stage: its marker line, then the nodes.
bool dumpNodes(const Hemisphere& smap, FILE* fout, const char* marker) {
  std::printf("\nPrinting Nodes with current coordinates (appending)...\n");
  deck::writeText(fout, marker);
  return smap.writeNodes(fout);
}

// Prints a stage's failure line and gives its status.
int fail(const char* line, int status) {
  std::printf("%s", line);
  return status;
}

}  // namespace

int runFlattening(const FlattenSettings& s) {
  // Grid nodes are numbered on from the sphere nodes, so the node count and
  // the bins together must stay within int.
  if (static_cast<long long>(s.xres) * s.yres + s.nodeNum > INT_MAX) {
    std::printf("Image of %d x %d bins with %d nodes is too large\n", s.xres, s.yres, s.nodeNum);
    return -2;
  }
  Hemisphere smap(s.nodeNum, s.nodeStart, s.xres, s.yres, s.ox, s.oy, s.oz);
  if (!smap.allocated()) {
    std::printf("Not enough memory for %d nodes and an image of %d x %d bins\n", s.nodeNum, s.xres,
                s.yres);
    return -2;
  }
  FILE* fout = s.fout;
  deck::writeText(fout, "*KEYWORD\n");

  std::printf("\nLoading cordinate data ...\n");
  if (!smap.loadNodes(s.fk, s.fnn)) return fail("Failure loading nodes from .k file\n", -3);
  if (s.printLoad && !dumpNodes(smap, fout, "$Load\n")) return fail("Failed to print sphere nodes\n", -11);

  std::printf("\nFitting Sphere to data ...\n");
  if (!smap.fitSphere(s.maxitrs)) {
    std::printf("Faliled to find sphere before %d itterations\n", s.maxitrs);
    return -4;
  }

  std::printf("\nTransforming data to Sphere coordinates ...\n");
  if (!smap.toSphere()) return fail("Failed to transform to sphere coordinates\n", -5);
  if (s.printSphere && !dumpNodes(smap, fout, "$Sphere\n"))
    return fail("Failed to print sphere nodes\n", -11);

  std::printf("\nTransforming data to Femur coordinates ...\n");
  if (!smap.toFemurFrame(Point3{s.ax, s.ay, s.az}, Point3{s.lx, s.ly, s.lz}, Point3{s.px, s.py, s.pz}))
    return fail("Failed to transform to femur coordinates\n", -6);
  if (s.printFemur && !dumpNodes(smap, fout, "$Femur\n")) return fail("Failed to print sphere nodes\n", -11);

  std::printf("\nTransforming data to Plane coordinates ...\n");
  if (!smap.toPlane()) return fail("Failed to transform to plane coordinates\n", -7);
  if (s.printPlane && !dumpNodes(smap, fout, "$Plane\n")) return fail("Failed to print sphere nodes\n", -11);

  if (s.printSolids) {
    std::printf("\nPrinting Elements of Sphere (appending)...\n");
    if (!smap.writeSolidElements(fout, s.fe)) return fail("Failed to print sphere elements\n", -12);
  }

  std::printf("\nLoading pressure data ...\n");
  if (!smap.loadPressures(s.fp, s.fpn, s.pressureStart)) return fail("Failure loading pressures from file\n", -8);

  std::printf("\nMapping data into Image Bins ...\n");
  if (!smap.mapToImage(s.xres, s.yres, s.gap)) return fail("Failed to map into image bins\n", -9);
  if (s.gap > 0.0)
    std::printf(" Bins inside the disc farther than %g from every node: %lld, marked outside (500)\n",
                s.gap, smap.gapBins);

  if (s.printCircle) {
    std::printf("\nPrinting Nodes and Element Shells to 2D circle with current pressures (appending)...\n");
    if (!smap.writeCircle(fout, s.xres, s.yres)) return fail("Failed to print circle to file\n", -13);
  }
  if (!s.printOptions && !smap.writeOutput(fout, s.fe, s.xres, s.yres, 3))
    return fail("Failed to write 2D image to outfile.\n", -14);

  // A deck built from an input that could not be read to its end gets no
  // closing line: "*END" says that the run succeeded.
  if (const int status = frame::checkInputs(0); status != 0) return status;
  deck::writeText(fout, "*END\n");
  return 0;
}

}  // namespace domeflat
