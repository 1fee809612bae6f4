// The film's footprint in the stages of a comparison: the objective, the
// figures and the panels count a model bin only where the film lies, and
// film contact off the model's disc still counts against a placement.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "colourmap.h"
#include "comparison.h"
#include "objective.h"
#include "panels.h"

namespace {

using namespace match;

// Five bins in a row, one unit apart, the last off the model's disc; the
// film's raster on the same points, so that each bin reads its own node.
// The film lies on bins 0 and 1 whole, on half of bin 2 (a mean of 0.6
// over the box, 1.2 over its part on the film), not on bin 3, and bin 4,
// off the disc, is film in contact.
struct Row {
  Field model;
  Raster film;
};

Row row(bool footprint) {
  Row k;
  k.model.nx = 5;
  k.model.ny = 1;
  k.model.dx = k.model.dy = 1.0;
  k.model.value = {2.0, 1.0, 1.0, 3.0, 0.0};
  k.model.valid = {1, 1, 1, 1, 0};
  k.film.nx = 5;
  k.film.ny = 1;
  k.film.dx = k.film.dy = 1.0;
  k.film.value = {2.0, 0.0, 0.6, 0.0, 0.5};
  k.film.contact = {1.0, 0.0, 0.5, 0.0, 1.0};
  k.film.cover = {1.0, 1.0, 0.5, 0.0, 1.0};
  k.film.footprint = footprint;
  return k;
}

TEST(FootprintObjective, ModelCountsOnlyOnTheFilmAndFilmOffTheDiscCountsWhole) {
  // By hand, (cover * model - film)^2 bin by bin: 0, 1, (0.5 - 0.6)^2, 0
  // (not on the film), and 0.5^2 off the disc.
  const double withFootprint = 0.0 + 1.0 + 0.01 + 0.0 + 0.25;
  // Without: (model - film)^2 over the disc only, bin 3 missed whole.
  const double without = 0.0 + 1.0 + 0.16 + 9.0;
  for (const bool footprint : {true, false}) {
    SCOPED_TRACE(footprint);
    const Row k = row(footprint);
    const double sum = footprint ? withFootprint : without;
    const Misfit m = misfit(k.model, k.film, Transform{});
    EXPECT_EQ(m.compared, 4);
    EXPECT_NEAR(m.rms, std::sqrt(sum / 4.0), 1e-12);
    EXPECT_NEAR(sumOfSquaresIn(k.model, k.film, Transform{}, Window{0, 5, 0, 1}), sum, 1e-12);
  }
}

TEST(FootprintCompare, FiguresCountTheBinsOnTheFilm) {
  const Row k = row(true);
  maps::Figures m, f;
  m.high = f.high = 1.0;
  const Comparison c = compare(k.model, k.film, Transform{}, true, m, f);
  // Bins 0 to 2 are measured (half or more on the film); the film there is
  // 2, 0 and 0.6 / 0.5 = 1.2, in contact at 0 and 2.
  EXPECT_EQ(c.compared, 4);
  EXPECT_EQ(c.covered, 3);
  EXPECT_NEAR(c.rmsAligned, std::sqrt((0.0 + 1.0 + 0.04) / 3.0), 1e-12);
  EXPECT_NEAR(c.dice, 2.0 * 2 / (3 + 2), 1e-12);
  // Pearson's over the three bins, model 2, 1, 1 against film 2, 0, 1.2.
  const double mm = 4.0 / 3.0, mf = 3.2 / 3.0;
  const double a[3] = {2.0 - mm, 1.0 - mm, 1.0 - mm}, b[3] = {2.0 - mf, 0.0 - mf, 1.2 - mf};
  const double r = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
                   std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                             (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  EXPECT_NEAR(c.correlation, r, 1e-12);
  // The model's four contact bins are on the film by 1, 1, 0.5 and 0.
  EXPECT_NEAR(c.filmCovers, 2.5 / 4.0, 1e-12);
  EXPECT_TRUE(std::isnan(compare(k.model, row(false).film, Transform{}, true, m, f).filmCovers));
}

TEST(FootprintPanels, RangesFromTheFilmWhereItLiesAndGreyOffIt) {
  const Row k = row(true);
  Carried film;
  film.value = {2.0, 0.0, 1.2, 0.0, 0.5};
  film.contact = {1.0, 0.0, 1.0, 0.0, 1.0};
  film.cover = k.film.cover;
  const maps::LengthUnit mm{1.0, "mm"};
  // Off the film bin 3's 3 - 0 is no difference, the largest is 1 - 0, and
  // a film value there stretches no bar.
  Carried stray = film;
  stray.value[3] = 9.0;
  PanelOptions o;
  o.unit = mm;
  o.footprint = true;
  const Panels with = panelsOf(k.model, stray, o);
  EXPECT_EQ(with.difference.high, 1.0);
  EXPECT_EQ(with.film.high, 3.0);
  o.footprint = false;
  EXPECT_EQ(panelsOf(k.model, film, o).difference.high, 3.0);

  // The bins drawn grey: off the disc in all three panels; with the
  // footprint bin 3 in the film's and the difference's too.
  maps::Grid grid;
  grid.nx = 5;
  grid.ny = 1;
  grid.dx = grid.dy = 1.0;
  grid.value = {2.0, 1.0, 1.0, 3.0, maps::kOutsideMark};
  grid.mark = {maps::Mark::pressure, maps::Mark::pressure, maps::Mark::pressure,
               maps::Mark::pressure, maps::Mark::outside};
  // Each bin's colour at its middle in each panel (the old scale: the map
  // magnified to 180 x 180 pixels a bin).
  auto grey = [&](bool footprint) {
    o.footprint = footprint;
    maps::Print print;
    print.scale = 1;
    maps::Drawn d;
    maps::Layout l;
    EXPECT_EQ(drawPanels(grid, k.model, film, o, print, d, &l), maps::ok);
    std::string marks;
    for (const maps::PanelPlace& p : l.panels) {
      for (int bin = 0; bin < 5; ++bin) {
        const int x = static_cast<int>((p.mapX + (bin + 0.5) * p.mapW / 5) * l.pixelsPerPoint);
        const int y = static_cast<int>((p.mapY + 0.5 * p.mapH) * l.pixelsPerPoint);
        marks += d.picture.at(x, y) == maps::kOutsideGrey ? 'g' : '.';
      }
      marks += ' ';
    }
    return marks;
  };
  EXPECT_EQ(grey(false), "....g ....g ....g ");
  EXPECT_EQ(grey(true), "....g ...gg ...gg ");
}

}  // namespace
