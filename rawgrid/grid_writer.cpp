#include "deck.h"
#include "frame.h"
#include "pressure_image.h"

bool PressureImage::writeGridNodes(FILE* out, int nodeStart) const {
  deck::writeText(out, "$Grid Nodes (centered around the origin)\n");
  deck::writeText(out, "*NODE\n");
  const double hx = static_cast<double>(xres_ - 1) / 2.0;
  const double hy = static_cast<double>(yres_ - 1) / 2.0;
  // Whole or half numbers stepped by 1.0 stay exact, so every row holds
  // xres nodes and there are yres rows.
  int node = nodeStart;
  for (double y = -hy; y <= hy; y += 1.0) {
    for (double x = -hx; x <= hx; x += 1.0) {
      ++node;
      deck::writeNode(out, node, x, y, 0.0);
    }
  }
  return frame::flushedOk(out);
}

bool PressureImage::writeGridShells(FILE* out, double maxPressure, int nodeStart) const {
  deck::writeText(out, "$Grid Connectivity with Pressuress\n");
  deck::writeText(out, "*ELEMENT_SHELL_THICKNESS\n");
  const double* p = pressure_.get();
  int shell = 0;
  int base = 0;
  for (int i = 0; i < yres_ - 1; ++i) {
    for (int j = 0; j < xres_ - 1; ++j) {
      const int n1 = base + 1;
      const int n2 = base + 2;
      const int n3 = base + xres_ + 2;
      const int n4 = base + xres_ + 1;
      const double p1 = p[n1 - 1];
      const double p2 = p[n2 - 1];
      const double p3 = p[n3 - 1];
      const double p4 = p[n4 - 1];
      const bool below = p1 < maxPressure && p2 < maxPressure && p3 < maxPressure &&
                         p4 < maxPressure;
      deck::writeShell(out, shell + 1, below ? 2 : 1, n1 + nodeStart, n2 + nodeStart,
                       n3 + nodeStart, n4 + nodeStart);
      deck::writeThickness(out, p1, p2, p3, p4);
      ++shell;
      ++base;
    }
    ++base;  // past the row's last node
  }
  return frame::flushedOk(out);
}
