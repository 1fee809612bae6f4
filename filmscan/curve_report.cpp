/*
 * Turns the finished figures of one run into lines on stdout and into a JSON object. The functions
 * share one RunFigures, which they only read: its flags, null pointers and empty strings decide
 * which parts appear. Little is worked out here beyond pressures, percentages and the count of
 * film pixels, so the figures must be filled in before a print function is called. The printed
 * lines and the JSON draw on the same fields and number the patches alike from 1.
 */
#include "curve_report.h"

#include <cmath>

#include "jsonwrite.h"

namespace filmscan {
namespace {

// Reads coef by position without checking its size, so the kind and the number of coefficients
// must agree: two for linear, three for power, at least one for the polynomials.
void printCoefficients(const Curve& c) {
  switch (c.kind) {
    case CurveKind::linear:
      std::printf("curve : linear, p = (256 - v) * %.6g + %.6g\n", c.coef[0], c.coef[1]);
      break;
    case CurveKind::poly2:
    case CurveKind::poly3:
      std::printf("curve : %s, p = %.6g", curveKindName(c.kind), c.coef[0]);
      for (std::size_t k = 1; k < c.coef.size(); ++k) std::printf(" + %.6g u^%zu", c.coef[k], k);
      // The scaled u runs from -1 at low to 1 at high: a range of 40 to 240 prints u = (v - 140) /
      // 100.
      std::printf(", u = (v - %.6g) / %.6g\n", 0.5 * (c.low + c.high), 0.5 * (c.high - c.low));
      break;
    case CurveKind::power:
      std::printf("curve : power, p = %.6g * (D - %.6g)^%.6g, D = log10(%.6g / v)\n", c.coef[0],
                  c.coef[1], c.coef[2], c.background);
      break;
    case CurveKind::monotone:
      std::printf("curve : monotone, a monotone cubic through %zu points (value, pressure)\n",
                  c.knotValue.size());
      break;
  }
  std::printf("curve range : values %.6g to %.6g\n", c.low, c.high);
}

// Relies on f.check, whose monotone flag starts as true, so a check that was never filled in
// prints no warning.
void printTurns(const RunFigures& f) {
  if (!f.check.monotone)
    std::printf("warning: the %s curve is not monotone over the patches' values: it turns back at "
                "value %.4g, so two values there read as one pressure; try -curve monotone\n",
                curveKindName(f.curve.curve.kind), f.check.turnsAt);
}

}  // namespace

// Without a curve this is a plain straight line with no range to hold to: value 200 gives 56 *
// 0.0178 + 0.3097 = 1.3065. With a curve, a value outside its range takes the pressure of the
// nearer end.
double pressureOf(const RunFigures& f, double v) {
  if (!f.calibrated) return (256.0 - v) * kDefaultSlope + kDefaultIntercept;
  return f.curve.curve.at(v);
}

void printBackground(const RunFigures& f) {
  std::printf("\nFilm background ...\n");
  if (!f.backgroundKnown) {
    std::printf("background : none (no film pixel to take it from)\n");
    return;
  }
  const Background& b = f.background;
  std::printf("background : level %.6g, spread %.6g (the most frequent value over %zu pixels; "
              "spread 1.4826 x the median distance above it)\n",
              b.level, b.spread, b.pixels);
  std::printf("background pressure : %.6g (under %s)\n", f.backgroundPressure, f.under);
  // With a level of 240 and a spread of 2 the threshold value is 234, which under the default
  // calibration is 22 * 0.0178 + 0.3097 = 0.7013.
  std::printf("suggested threshold : %.6g (the pressure of value %.6g, background - 3 spreads), "
              "for pressmap -threshold and pressmatch -filmthreshold\n",
              f.threshold, f.thresholdValue);
}

// Needs f.patches to be non-null and to hold at least one patch, as the largest residual is read
// by index. The vectors values, check.fitted and check.residual run parallel to the patches, in
// the same order.
void printCurveFit(const RunFigures& f) {
  const Curve& c = f.curve.curve;
  for (std::size_t i = 0; i < f.patches->size(); ++i) {
    const Rect& r = (*f.patches)[i].rect;
    std::printf("patch %zu : x %d, y %d, %d x %d pixels : mean %.6g, sd %.6g, pressure %.6g, "
                "fitted %.6g, residual %.6g\n",
                i + 1, r.x, r.y, r.w, r.h, f.values[i].mean, f.values[i].sd, (*f.patches)[i].pressure,
                f.check.fitted[i], f.check.residual[i]);
  }
  printCoefficients(c);
  if (std::isnan(f.check.r2)) std::printf("R^2 : none (all pressures are equal)\n");
  else std::printf("R^2 : %.6g\n", f.check.r2);
  std::printf("largest residual : %.6g (patch %zu)\n", f.check.residual[f.check.largestAt],
              f.check.largestAt + 1);
  const double range = f.check.pHigh - f.check.pLow;
  // The range is a divisor, so a flat curve skips this line. A distance of 0.5 on pressures from 2
  // to 12 prints as 5%.
  if (f.check.lineKnown && range > 0.0)
    std::printf("a straight line would be off by up to %.4g (%.3g%% of the pressure range %.6g to "
                "%.6g), at value %.4g\n",
                f.check.lineOff, 100.0 * f.check.lineOff / range, f.check.pLow, f.check.pHigh,
                f.check.lineOffAt);
  printTurns(f);
}

// The level printed is the one stored with the curve, not the background measured on the present
// scan, which is in f.background.
void printCurveUsed(const RunFigures& f) {
  std::printf("curve file : %s (fitted on the %s channel, background level %.6g)\n", f.source,
              f.curve.channel.c_str(), f.curve.background.level);
  printCoefficients(f.curve.curve);
  printTurns(f);
}

void printLinearised(const RunFigures& f) {
  // Byte 255 gives slope + intercept and byte 0 gives 256 * slope + intercept. For pressures from
  // 1 to 11.2 that means a slope of 0.04 and an intercept of 0.96.
  std::printf("linearised : byte b stands for the pressure (256 - b) * %.6g + %.6g, from %.6g "
              "(byte 255) to %.6g (byte 0)\n",
              f.slope, f.intercept, f.check.pLow, f.check.pHigh);
  // An empty raw counts as 0% rather than dividing by zero; 25 clamped of 1000 bytes gives 2.5%.
  const double share = f.rawBytes > 0 ? 100.0 * static_cast<double>(f.clamped) / static_cast<double>(f.rawBytes) : 0.0;
  std::printf("clamped : %zu pixels (%.3g%%) outside the curve's values %.6g to %.6g, given the "
              "pressure of the nearer end\n",
              f.clamped, share, f.curve.curve.low, f.curve.curve.high);
}

// Needs f.image to be non-null. Each optional object is opened and closed inside the same
// condition, which keeps the nesting balanced whichever parts are left out.
void writeRunJson(FILE* out, const RunFigures& f) {
  maps::JsonWriter json(out);
  json.text("input", f.input);
  json.beginObject("image");
  json.integer("width", f.image->width);
  json.integer("height", f.image->height);
  json.text("kind", f.image->kind.c_str());
  json.integer("bits", f.image->bits);
  json.text("format", f.image->format);
  json.integer("page", f.image->page);
  json.integer("pages", f.image->pages);
  json.integer("orientation", f.image->orientation);
  json.endObject();
  json.beginObject("pixel_size");
  json.boolean("known", f.size.known);
  json.number("mm", f.size.known ? f.size.mm : std::nan(""));
  // With an unknown size this key carries the reason it is missing, so a reader of the JSON has to
  // look at "known" first.
  json.text("source", f.size.known ? f.size.source.c_str() : f.size.missing.c_str());
  json.endObject();
  json.text("channel", f.channel);
  json.beginObject("crop");
  json.integer("x", f.kept.x);
  json.integer("y", f.kept.y);
  json.integer("width", f.kept.w);
  json.integer("height", f.kept.h);
  json.endObject();
  json.boolean("invert", f.invert);

  json.beginObject("calibration");
  json.text("curve", f.calibrated ? curveKindName(f.curve.curve.kind) : "none");
  json.text("source", f.calibrated ? f.source : "rawgrid's default");
  if (f.calibrated) {
    const Curve& c = f.curve.curve;
    json.beginObject("range");
    json.number("low", c.low);
    json.number("high", c.high);
    json.number("pressure_low", f.check.pLow);
    json.number("pressure_high", f.check.pHigh);
    json.endObject();
    json.boolean("monotone", f.check.monotone);
    // The test for empty also covers the figures after the loop: residual[largestAt] would have no
    // element to read.
    if (f.patches != nullptr && !f.patches->empty()) {
      json.beginObject("patches");
      for (std::size_t i = 0; i < f.patches->size(); ++i) {
        const Rect& r = (*f.patches)[i].rect;
        json.beginObject(std::to_string(i + 1).c_str());
        json.integer("x", r.x);
        json.integer("y", r.y);
        json.integer("width", r.w);
        json.integer("height", r.h);
        json.number("mean", f.values[i].mean);
        json.number("sd", f.values[i].sd);
        json.number("pressure", (*f.patches)[i].pressure);
        json.number("fitted", f.check.fitted[i]);
        json.number("residual", f.check.residual[i]);
        json.endObject();
      }
      json.endObject();
      json.number("r2", f.check.r2);
      json.number("largest_residual", f.check.residual[f.check.largestAt]);
      if (f.check.lineKnown) json.number("line_off", f.check.lineOff);
    }
  }
  // Stands outside the calibrated branch, so the slope and intercept are written for an
  // uncalibrated run too.
  json.beginObject("pmap");
  json.number("slope", f.slope);
  json.number("intercept", f.intercept);
  json.endObject();
  json.endObject();

  if (f.backgroundKnown) {
    json.beginObject("background");
    json.number("level", f.background.level);
    json.number("spread", f.background.spread);
    json.integer("pixels", static_cast<long long>(f.background.pixels));
    json.endObject();
    json.number("background_pressure", f.backgroundPressure);
    json.number("threshold", f.threshold);
  }
  if (f.footprint != nullptr) {
    std::size_t on = 0;
    // Counts one for each non-zero byte instead of adding its value: 255, 0, 255 makes 2.
    for (std::uint8_t b : *f.footprint) on += b != 0;
    json.beginObject("footprint");
    json.integer("film_pixels", static_cast<long long>(on));
    json.integer("pixels", static_cast<long long>(f.footprint->size()));
    // Pixels times the area of one pixel: 10000 pixels of 0.1 mm make 100 mm2. Without a known
    // size the key is left out.
    if (f.size.known) json.number("area_mm2", static_cast<double>(on) * f.size.mm * f.size.mm);
    if (!f.mask.empty()) json.text("mask", f.mask.c_str());
    json.endObject();
  }
  if (!f.raw.empty()) {
    json.beginObject("raw");
    json.text("file", f.raw.c_str());
    json.integer("bytes", static_cast<long long>(f.rawBytes));
    json.integer("low", f.rawLow);
    json.integer("high", f.rawHigh);
    json.boolean("linearised", f.linearised);
    if (f.linearised) json.integer("clamped", static_cast<long long>(f.clamped));
    json.endObject();
  }
  json.finish();
}

}  // namespace filmscan
