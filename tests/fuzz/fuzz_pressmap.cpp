// pressmap's deck and grid readers, figures and drawing over arbitrary
// files: they end with one of the map statuses, and a map that loads is
// measured and drawn without a fault. The first byte picks the deck asked
// for (0: the last complete one) and the -radius.
#include <cmath>
#include <cstdlib>

#include "colourmap.h"
#include "figures.h"
#include "force.h"
#include "fuzz_support.h"
#include "load.h"
#include "render.h"
#include "sphere.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::MemInput deck(data + 1, size - 1);
  maps::Grid grid;
  int number = 0;
  const maps::Status s = maps::loadGrid(deck.get(), "fuzz.k", data[0] & 3, grid, number);
  if (s > 0 || s < maps::irregularGrid) std::abort();
  if (s != maps::ok) return 0;
  if (grid.nx < 2 || grid.ny < 2 || grid.value.size() != static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.ny)) std::abort();
  maps::Figures f;
  if (maps::computeFigures(grid, maps::kDiscFloor, 1.0, number, "fuzz.k", f) != maps::ok) return 0;
  (void)maps::sphereContactArea(grid, f.threshold, 1.0 + (data[0] >> 2));
  // A centre of pressure only with a finite force above 0, and then a finite one.
  const maps::ContactForce force = maps::contactForce(grid, f.threshold, 1.0);
  if (force.hasCentre && !(force.finite && std::isfinite(force.centreX) && std::isfinite(force.centreY)))
    std::abort();
  (void)maps::sphereForce(grid, f.threshold, 1.0 + (data[0] >> 2), 1.0);
  maps::Panel panel;
  panel.grid = &grid;
  panel.map = maps::findMap("viridis");
  panel.low = f.low;
  panel.high = f.high;
  panel.edges.push_back({&grid, f.threshold, maps::kInk});
  maps::Print print;
  print.scale = 1;
  print.dpi = 72;
  if (grid.value.size() <= 4096 && maps::checkPictureSize(grid, 1) == maps::ok) {
    maps::Drawn d;
    if (maps::makeFigure({panel}, print, d) == maps::ok &&
        (d.picture.width <= 0 || d.picture.height <= 0))
      std::abort();
  }
  return 0;
}
