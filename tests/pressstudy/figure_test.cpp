// The summary picture: its size, each specimen's mark at the pixel of its
// mean and difference, and a picture whatever the study gave (one row, no
// row compared, one condition).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "summary_figure.h"

namespace {

using study::Point;

match::Outcome outcomeOf(double modelPeak, double filmPeak) {
  match::Outcome o;
  o.modelFigures.high = modelPeak;
  o.filmFigures.high = filmPeak;
  o.modelFigures.meanContact = o.filmFigures.meanContact = 1.0;
  o.modelFigures.contactArea = 100.0;
  o.filmFigures.contactArea = 90.0;
  o.modelForce.force = 100.0;
  o.filmForce.force = 80.0;
  o.comparison.misalignment = 0.3;
  o.comparison.magnitude = 0.2;
  return o;
}

// The picture drawn into a file and read back by cairo.
struct Picture {
  cairo_surface_t* surface = nullptr;
  ~Picture() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
  // The pixel's colour, 0xRRGGBB.
  unsigned at(double x, double y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto* p = reinterpret_cast<const std::uint32_t*>(
        data + static_cast<long>(std::lround(y)) * stride) + std::lround(x);
    return *p & 0xffffffu;
  }
};

void draw(const std::vector<Point>& points, const std::vector<std::string>& conditions,
          Picture& picture) {
  const testsupport::TempDir dir;
  const std::string path = dir.file("summary.png");
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::vector<const match::Outcome*> outcomes;
  std::vector<std::string> of;
  for (const Point& p : points) {
    outcomes.push_back(p.outcome);
    of.push_back(conditions[p.condition]);
  }
  const std::vector<study::Group> groups = study::groupsOf(of, outcomes);
  const bool drawn = study::writeSummaryFigure(out, points, groups.back().agreement, conditions);
  study::releaseFontCaches();
  ASSERT_TRUE(drawn);
  ASSERT_EQ(std::fclose(out), 0);
  picture.surface = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(picture.surface), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(picture.surface), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(picture.surface), 1100);
}

unsigned rgb(study::Rgb c) { return (unsigned{c.r} << 16) | (unsigned{c.g} << 8) | c.b; }

// A value's pixel on an axis over `values` widened by a tenth of their span.
double pixelOf(double v, const std::vector<double>& values, double from, double to) {
  double low = INFINITY, high = -INFINITY;
  for (double x : values) {
    low = std::fmin(low, x);
    high = std::fmax(high, x);
  }
  const double pad = high > low ? (high - low) / 10.0 : 1.0;
  return from + (v - (low - pad)) / (high + pad - (low - pad)) * (to - from);
}

TEST(SummaryFigure, MarksLieAtTheirMeanAndDifference) {
  // Peaks model / film: differences 0.5, -0.5, 1 (bias 1/3), means 2.75, 4.25, 4.5.
  const match::Outcome o[] = {outcomeOf(3.0, 2.5), outcomeOf(4.0, 4.5), outcomeOf(5.0, 4.0)};
  const std::vector<Point> points{{"a-walk", 0, &o[0]}, {"b-walk", 0, &o[1]}, {"a-run", 1, &o[2]}};
  Picture picture;
  draw(points, {"walk", "run"}, picture);
  const double d[] = {0.5, -0.5, 1.0}, m[] = {2.75, 4.25, 4.5};
  const double bias = 1.0 / 3.0;
  const double sd = std::sqrt((std::pow(0.5 - bias, 2) + std::pow(-0.5 - bias, 2) +
                               std::pow(1.0 - bias, 2)) / 2.0);
  const std::vector<double> diffs{0.5, -0.5, 1.0, bias, bias - 1.96 * sd, bias + 1.96 * sd, 0.0};
  const study::Frame f = study::plotFrame(0);
  for (int i = 0; i < 3; ++i) {
    const double x = pixelOf(m[i], {2.75, 4.25, 4.5}, f.left, f.left + f.width);
    const double y = pixelOf(d[i], diffs, f.top + f.height, f.top);
    EXPECT_EQ(picture.at(x, y), rgb(study::conditionColour(points[static_cast<std::size_t>(i)].condition)))
        << "mark " << i << " at " << x << ", " << y;
  }
  // Off the marks and the lines, the plot is white.
  EXPECT_EQ(picture.at(f.left + 3, f.top + 3), 0xffffffu);
}

TEST(SummaryFigure, DrawsWhateverTheStudyGave) {
  const match::Outcome one = outcomeOf(3.0, 2.5);
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<std::string> conditions;
  };
  const Case cases[] = {
      {"one row", {{"a", 0, &one}}, {""}},
      {"no row compared", {}, {"walk", "run"}},
      {"one condition", {{"a-walk", 0, &one}, {"b-walk", 0, &one}}, {"walk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture;
    draw(c.points, c.conditions, picture);
    // A single mark sits in the middle of the mean's axis; the difference
    // axis spans 0 to its difference (0.5, the bias too).
    if (c.points.size() == 1) {
      const study::Frame f = study::plotFrame(0);
      EXPECT_EQ(picture.at(f.left + f.width / 2, pixelOf(0.5, {0.0, 0.5}, f.top + f.height, f.top)),
                rgb(study::conditionColour(0)));
    }
  }
}

}  // namespace
