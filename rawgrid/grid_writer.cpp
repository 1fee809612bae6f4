#include <vector>

#include "deck.h"
#include "frame.h"
#include "grid_deck.h"
#include "pressure_image.h"

bool PressureImage::writeGridNodes(FILE* out, int nodeStart) const {
  deck::writeText(out, "$Grid Nodes (centered around the origin)\n");
  deck::writeText(out, "*NODE\n");
  const double hx = static_cast<double>(xres_ - 1) / 2.0;
  const double hy = static_cast<double>(yres_ - 1) / 2.0;
  // Whole or half numbers stepped by 1.0 stay exact, so every row holds
  // xres nodes and there are yres rows; every row has the same x values.
  std::vector<double> xs;
  xs.reserve(static_cast<std::size_t>(xres_ > 0 ? xres_ : 0));
  for (double x = -hx; x <= hx; x += 1.0) xs.push_back(x);
  {
    griddeck::RecordSink sink(out);
    griddeck::GridNodeWriter nodes(sink, xs.data(), static_cast<int>(xs.size()), nodeStart + 1, 0.0);
    for (double y = -hy; y <= hy; y += 1.0) nodes.row(y);
  }
  return frame::flushedOk(out);
}

bool PressureImage::writeGridShells(FILE* out, double maxPressure, int nodeStart) const {
  deck::writeText(out, "$Grid Connectivity with Pressuress\n");
  deck::writeText(out, "*ELEMENT_SHELL_THICKNESS\n");
  // Every pressure is one of the 256 calibrated byte values, so their fields
  // are formatted once; a pressure not among them is formatted where it
  // stands.
  double calibrated[256];
  for (int b = 0; b < 256; ++b) calibrated[b] = pressureOf(b);
  const numfmt::FieldPalette palette(calibrated, 256, 16);
  {
    griddeck::RecordSink sink(out);
    griddeck::GridShellWriter shells(sink, xres_, 1, nodeStart + 1);
    shells.usePalette(&palette);
    std::vector<unsigned char> part(static_cast<std::size_t>(xres_ > 0 ? xres_ : 0));
    const double* p = pressure_.get();
    for (int i = 0; i < yres_ - 1; ++i) {
      const double* lower = p + static_cast<std::ptrdiff_t>(i) * xres_;
      const double* upper = lower + xres_;
      for (int j = 0; j < xres_ - 1; ++j) {
        const bool below = lower[j] < maxPressure && lower[j + 1] < maxPressure && upper[j + 1] < maxPressure &&
                           upper[j] < maxPressure;
        part[static_cast<std::size_t>(j)] = below ? 2 : 1;
      }
      shells.row(lower, upper, part.data());
    }
  }
  return frame::flushedOk(out);
}
