#include "bins.h"
#include "deck.h"
#include "frame.h"
#include "hemisphere.h"

namespace domeflat {

bool Hemisphere::writeCircle(FILE* out, int xres, int yres) const {
  const BinGrid grid(width, height, xres, yres);
  deck::writeText(out, "$Grid Nodes\n");
  deck::writeText(out, "*NODE\n");
  // The caller keeps numNodes + xres * yres within int, so every grid node
  // number fits.
  const int first = numNodes + 1;
  for (int j = 0; j < yres; ++j) {
    for (int k = 0; k < xres; ++k) {
      const Point3 binCenter = grid.center(j, k);
      deck::writeNode(out, first + j * xres + k, binCenter.x, binCenter.y, 0.0);
    }
  }

  deck::writeText(out, "$Grid Connectivity with Pressure Shells\n");
  deck::writeText(out, "*ELEMENT_SHELL_THICKNESS\n");
  int element = 1;
  for (int j = 0; j < yres - 1; ++j) {
    for (int k = 0; k < xres - 1; ++k) {
      const int b1 = j * xres + k;
      const int b2 = b1 + 1;
      const int b3 = b1 + xres + 1;
      const int b4 = b1 + xres;
      const bool touchesOutside =
          image[b1] == 500.0 || image[b2] == 500.0 || image[b3] == 500.0 || image[b4] == 500.0;
      deck::writeShell(out, element, touchesOutside ? 1 : 2, first + b1, first + b2, first + b3,
                       first + b4);
      deck::writeThickness(out, image[b1], image[b2], image[b3], image[b4]);
      ++element;
    }
  }
  return frame::flushedOk(out);
}

}  // namespace domeflat
