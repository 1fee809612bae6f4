#include <vector>

#include "bins.h"
#include "deck.h"
#include "frame.h"
#include "grid_deck.h"
#include "hemisphere.h"
#include "numfmt.h"

namespace domeflat {

bool Hemisphere::writeCircle(FILE* out, int xres, int yres) const {
  const BinGrid grid(width, height, xres, yres);
  deck::writeText(out, "$Grid Nodes\n");
  deck::writeText(out, "*NODE\n");
  // The caller keeps numNodes + xres * yres within int, so every grid node
  // number fits.
  const int first = numNodes + 1;
  {
    // A bin centre's x depends on its column only, its y on its row only.
    std::vector<double> xs(static_cast<std::size_t>(xres));
    for (int k = 0; k < xres; ++k) xs[static_cast<std::size_t>(k)] = grid.center(0, k).x;
    griddeck::RecordSink sink(out);
    griddeck::GridNodeWriter nodes(sink, xs.data(), xres, first, 0.0);
    for (int j = 0; j < yres; ++j) nodes.row(grid.center(j, 0).y);
  }

  deck::writeText(out, "$Grid Connectivity with Pressure Shells\n");
  deck::writeText(out, "*ELEMENT_SHELL_THICKNESS\n");
  {
    griddeck::RecordSink sink(out);
    griddeck::GridShellWriter shells(sink, xres, 1, first);
    // Most bins hold the floor of the mean pressure or the outside mark:
    // those two fields are formatted once.
    const double repeated[2] = {kPressureFloor, kOutsideBin};
    const numfmt::FieldPalette palette(repeated, 2, 16);
    shells.usePalette(&palette);
    std::vector<unsigned char> part(static_cast<std::size_t>(xres));
    for (int j = 0; j < yres - 1; ++j) {
      const double* lower = image.get() + static_cast<std::ptrdiff_t>(j) * xres;
      const double* upper = lower + xres;
      for (int k = 0; k < xres - 1; ++k) {
        const bool touchesOutside =
            lower[k] == kOutsideBin || lower[k + 1] == kOutsideBin || upper[k + 1] == kOutsideBin ||
            upper[k] == kOutsideBin;
        part[static_cast<std::size_t>(k)] = touchesOutside ? 1 : 2;
      }
      shells.row(lower, upper, part.data());
    }
  }
  return frame::flushedOk(out);
}

}  // namespace domeflat
