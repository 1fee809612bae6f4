/*
 * Draws the study's summary as one PNG: a Bland-Altman plot for each of four quantities, two to a
 * row, and below them a bar chart of two errors per specimen. writeSummaryFigure paints an
 * off-screen cairo surface and hands it to the PNG writer. Each plot takes its rectangle from
 * plotFrame, fits its axes with axisOver, has axes draw the frame and ticks, then adds its marks
 * or bars. A condition's index picks colour and shape in the plots and in the key alike, so points
 * and key must number the conditions the same way.
 */
#include "summary_figure.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "pngwrite.h"
#include "render.h"

namespace study {
namespace {

// Labels are drawn outside the frames: the y label 52 pixels to the left, the x label 36 below and
// the title 18 above. Margin and gap have to leave room for them.
constexpr double kMargin = 70.0, kGap = 90.0;
constexpr double kMark = 6.0;  // a mark's half size
const char* const kFace = "DejaVu Sans";

const Rgb kColours[] = {{31, 119, 180}, {214, 39, 40}, {44, 160, 44}, {148, 103, 189},
                        {255, 127, 14}, {140, 86, 75}, {227, 119, 194}, {23, 190, 207}};

// An axis: from `low` to `high` over the pixels `from` to `to`.
struct Axis {
  // `from` may be larger than `to`, which turns the axis round: with 0 to 10 over the pixels 340
  // to 60, the value 5 falls on 340 - 140 = 200.
  double low, high, from, to;
  double at(double v) const { return from + (v - low) / (high - low) * (to - from); }
};

// Fits an axis to the finite values with a tenth of their range added at each end: 2 to 12 becomes
// 1 to 13. Equal values have no range and get 1 on each side, so 5 alone gives 4 to 6, and no
// finite value at all gives -1 to 1.
Axis axisOver(std::vector<double> values, double from, double to) {
  double low = 0.0, high = 0.0;
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  }
  const double pad = high > low ? (high - low) / 10.0 : 1.0;
  return {low - pad, high + pad, from, to};
}

void colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Puts the text at (x, y) and turns it about that point. alignX is the share of the text's width
// lying before the point: 0 starts there, 0.5 centres, 1 ends there. The baseline goes half the
// text's height below y, which centres it vertically too.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX,
          double angle = 0.0) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, -alignX * e.x_advance, e.height / 2.0);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

// The frame, the ticks and their labels of both axes, and the title.
void axes(cairo_t* cr, const Frame& f, const Axis& x, const Axis& y, const std::string& title,
          const std::string& xLabel, const std::string& yLabel, bool xTicks) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_stroke(cr);
  for (double v : maps::ticksOf(y.low, y.high)) {
    cairo_move_to(cr, f.left - 5, y.at(v));
    cairo_line_to(cr, f.left, y.at(v));
    cairo_stroke(cr);
    text(cr, f.left - 8, y.at(v), maps::labelOf(v), 11, 1.0);
  }
  // The bar chart passes false: its x axis merely divides the width into slots and has no values
  // to label.
  if (xTicks)
    for (double v : maps::ticksOf(x.low, x.high)) {
      cairo_move_to(cr, x.at(v), f.top + f.height);
      cairo_line_to(cr, x.at(v), f.top + f.height + 5);
      cairo_stroke(cr);
      text(cr, x.at(v), f.top + f.height + 15, maps::labelOf(v), 11, 0.5);
    }
  text(cr, f.left + f.width / 2, f.top - 18, title, 14, 0.5);
  if (!xLabel.empty()) text(cr, f.left + f.width / 2, f.top + f.height + 36, xLabel, 12, 0.5);
  text(cr, f.left - 52, f.top + f.height / 2, yLabel, 12, 0.5, -std::numbers::pi / 2);
}

// A mark of shape `shape` (circle, square, triangle, diamond) at (x, y).
void mark(cairo_t* cr, double x, double y, std::size_t shape) {
  // Shapes repeat after four and colours after eight, so conditions 0 and 4 are both circles but
  // differ in colour, while condition 8 looks just like condition 0.
  switch (shape % 4) {
    case 0: cairo_arc(cr, x, y, kMark, 0, 2 * std::numbers::pi); break;
    case 1: cairo_rectangle(cr, x - kMark, y - kMark, 2 * kMark, 2 * kMark); break;
    case 2:
      cairo_move_to(cr, x, y - 1.2 * kMark);
      cairo_line_to(cr, x + 1.2 * kMark, y + kMark);
      cairo_line_to(cr, x - 1.2 * kMark, y + kMark);
      cairo_close_path(cr);
      break;
    default:
      cairo_move_to(cr, x, y - 1.3 * kMark);
      cairo_line_to(cr, x + 1.3 * kMark, y);
      cairo_line_to(cr, x, y + 1.3 * kMark);
      cairo_line_to(cr, x - 1.3 * kMark, y);
      cairo_close_path(cr);
  }
  cairo_fill(cr);
}

// Plots each row's model - film against the mean of the two, for quantity k, with lines at the
// bias and its limits. `a` has to be the agreement for that same quantity, since the lines are
// taken from it and not worked out from the points.
void blandAltman(cairo_t* cr, int k, const std::vector<Point>& points, const Agreement& a) {
  const Quantity& q = kQuantities[static_cast<std::size_t>(k)];
  const Frame f = plotFrame(k);
  // The four leading entries make the y axis take in the bias, both limits and zero. They also
  // shift the points' own differences, so point i is found at diffs[i + 4].
  std::vector<double> means, diffs{a.bias, a.lower, a.upper, 0.0};
  for (const Point& p : points) {
    const double m = q.model(*p.outcome), fi = q.film(*p.outcome);
    means.push_back((m + fi) / 2.0);
    diffs.push_back(m - fi);
  }
  // Cairo's y grows downwards, so the y axis runs from the frame's bottom edge to its top to put
  // larger differences higher.
  const Axis x = axisOver(means, f.left, f.left + f.width),
             y = axisOver(diffs, f.top + f.height, f.top);
  axes(cr, f, x, y, std::string(q.name) + ": model - film", "mean of model and film",
       "model - film", true);
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
  const double dashes[] = {6.0, 4.0};
  for (double v : {a.bias, a.lower, a.upper}) {
    // With fewer than two pairs the limits are NaN, and with none the bias is too; such lines are
    // left out.
    if (!std::isfinite(v)) continue;
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // A dash count of 0 gives a solid line for the bias, 2 a dashed one for the limits.
    cairo_set_dash(cr, dashes, v == a.bias ? 0 : 2, 0);
    cairo_set_line_width(cr, v == a.bias ? 1.5 : 1.0);
    cairo_move_to(cr, f.left, y.at(v));
    cairo_line_to(cr, f.left + f.width, y.at(v));
    cairo_stroke(cr);
  }
  // Back to solid lines; the restore at the end lifts the clip.
  cairo_set_dash(cr, nullptr, 0, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    colour(cr, conditionColour(points[i].condition));
    mark(cr, x.at(means[i]), y.at(diffs[i + 4]), points[i].condition);
  }
  cairo_restore(cr);
}

void bars(cairo_t* cr, const std::vector<Point>& points) {
  const Frame f = plotFrame(4);
  // Bars stand on zero, so zero has to be within the axis even when all errors lie well above it.
  std::vector<double> values{0.0};
  for (const Point& p : points) {
    values.push_back(p.outcome->comparison.misalignment);
    values.push_back(p.outcome->comparison.magnitude);
  }
  const Axis y = axisOver(values, f.top + f.height, f.top);
  const Axis x{0.0, 1.0, f.left, f.left + f.width};
  axes(cr, f, x, y, "misalignment and magnitude error per specimen", "", "error", false);
  // Counting at least one slot avoids a division by zero when there are no points.
  const double slot = f.width / static_cast<double>(std::max<std::size_t>(points.size(), 1));
  const Rgb kinds[] = {{90, 110, 160}, {230, 150, 60}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double v[] = {points[i].outcome->comparison.misalignment,
                        points[i].outcome->comparison.magnitude};
    for (int b = 0; b < 2; ++b) {
      if (!std::isfinite(v[b])) continue;
      colour(cr, kinds[b]);
      // The two bars fill 0.15 to 0.50 and 0.50 to 0.85 of the slot, leaving 0.3 of a slot between
      // neighbouring specimens.
      const double left = f.left + slot * (static_cast<double>(i) + 0.15 + 0.35 * b);
      // A negative value hangs below the zero line, so top and bottom are sorted to keep the
      // rectangle's height from going negative.
      const double top = std::min(y.at(v[b]), y.at(0.0)), bottom = std::max(y.at(v[b]), y.at(0.0));
      cairo_rectangle(cr, left, top, slot * 0.35, bottom - top);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The name slants upwards and ends under the middle of its slot, so long names extend down to
    // the left.
    text(cr, f.left + slot * (static_cast<double>(i) + 0.5), f.top + f.height + 10, points[i].name,
         11, 1.0, -std::numbers::pi / 4);
  }
  // The key of the bars, above the chart's right end.
  const char* names[] = {"misalignment error", "magnitude error"};
  for (int b = 0; b < 2; ++b) {
    const double left = f.left + f.width - 300 + 160 * b;
    colour(cr, kinds[b]);
    cairo_rectangle(cr, left, f.top - 24, 12, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, left + 18, f.top - 18, names[b], 11, 0.0);
  }
}

// The key of the conditions: marker, colour and name, across the top.
void conditionKey(cairo_t* cr, const std::vector<std::string>& conditions) {
  double x = kMargin;
  for (std::size_t c = 0; c < conditions.size(); ++c) {
    colour(cr, conditionColour(c));
    mark(cr, x, 22, c);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string name = conditions[c].empty() ? "(no condition)" : conditions[c];
    text(cr, x + 12, 22, name, 12, 0.0);
    // The step is estimated from the name's length in bytes, not measured: a name of 5 moves the
    // next entry 80 pixels on.
    x += 40 + 8.0 * static_cast<double>(name.size());
  }
}

}  // namespace

// Plots 0 to 3 fill two columns and two rows, with tops at 60 and 430; plot 4, the bar chart,
// spans the full width from 800 to 1020. The figure's height has to leave room below that for the
// slanted names.
Frame plotFrame(int k) {
  const double w = (kFigureWidth - 2 * kMargin - kGap) / 2.0, h = 280.0;
  if (k == 4) return {kMargin, 60.0 + 2 * (h + kGap), kFigureWidth - 2 * kMargin, 220.0};
  return {kMargin + (k % 2) * (w + kGap), 60.0 + (k / 2) * (h + kGap), w, h};
}

Rgb conditionColour(std::size_t c) { return kColours[c % (sizeof kColours / sizeof kColours[0])]; }

bool writeSummaryFigure(FILE* out, const std::vector<Point>& points,
                        const std::vector<Agreement>& bias,
                        const std::vector<std::string>& conditions) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFigureWidth, kFigureHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  conditionKey(cr, conditions);
  // `bias` needs at least four entries, in the order of kQuantities.
  for (int k = 0; k < 4; ++k) blandAltman(cr, k, points, bias[static_cast<std::size_t>(k)]);
  bars(cr, points);
  // A cairo context keeps its first error and ignores later drawing, so one check covers all the
  // calls above. It must come before the context is destroyed.
  const bool drew = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishes pending drawing before the surface's pixels are read.
  cairo_surface_flush(surface);
  bool ok = drew && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  // Through the map library's PNG writer, the maps' fast level.
  try {
    ok = ok && maps::writePng(out, maps::pictureOf(surface));
  } catch (const std::bad_alloc&) {
    // Running out of memory counts as a failed write, so the surface below is still released and
    // the caller gets false.
    ok = false;
  }
  cairo_surface_destroy(surface);
  return ok;
}

// For the end of the program's drawing, when no cairo object is left alive. Cairo's caches go
// first because its cached fonts can hold fontconfig objects, which FcFini then tears down.
void releaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace study
