#include "render.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "figures.h"
#include "jsonwrite.h"
#include "parallel.h"
#include "pngwrite.h"

namespace maps {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans";

// Distances as shares of the label size, so that the figure keeps its
// proportions at any -fontsize.
constexpr double kPad = 0.6;          // the figure's border, and half the gap between panels
constexpr double kTitleGap = 0.4;     // under a panel's title
constexpr double kBarGap = 0.9;       // between the map (or its direction label) and the bar
constexpr double kBarWidth = 1.0;
constexpr double kTickLength = 0.4;   // tick marks right of the bar
constexpr double kLabelGap = 0.3;     // between a tick mark and its label
constexpr double kTickSpacing = 1.05; // the least distance between two tick labels' baselines
constexpr double kMinBarTicks = 7.5;  // the bar is at least this many spacings high
constexpr double kScaleGap = 0.6;     // between the map and the scale bar's line
constexpr double kDirectionGap = 0.3; // between the map and a direction's label
constexpr double kMinMap = 3.0;       // the least map width
constexpr double kScaleShare = 0.3;   // the scale bar is at most this share of the map's width
constexpr double kLine = 0.5;         // points: the frame of the bar, the ticks, the edges
constexpr std::size_t kFinishRoom = 8u << 20;   // bytes free before a PDF or SVG is finished

bool sameSpacing(const Grid& g) { return std::fabs(g.dx - g.dy) <= 1e-9 * std::fmax(g.dx, g.dy); }

// cairo and fontconfig keep the fonts they found until the process ends; at
// its end they give them back, so that a leak check sees only real leaks.
// Not after a surface was left unfinished (see drawFigure): its fonts are
// still held.
bool surfaceLeft = false;
void releaseFonts() {
  if (surfaceLeft) return;
  cairo_debug_reset_static_data();
  FcFini();
}
void releaseFontsAtExit() {
  static const bool registered = std::atexit(releaseFonts) == 0;
  (void)registered;
}

// Hinting off: a text measures the same at any resolution and in any format.
void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void fontOptions(cairo_t* cr) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

// Text measured on a context of its own, in points.
class Measure {
 public:
  Measure() {
    releaseFontsAtExit();
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cr_ = cairo_create(surface_);
    fontOptions(cr_);
  }
  ~Measure() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  // The ink's extent right of the text's origin (its left bearing may be
  // negative) and its far end.
  void across(const std::string& text, double size, bool bold, double& left, double& right) {
    setFont(cr_, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, text.c_str(), &e);
    left = std::min(0.0, e.x_bearing);
    right = std::max(e.x_advance, e.x_bearing + e.width);
  }
  double width(const std::string& text, double size, bool bold = false) {
    double l = 0.0, r = 0.0;
    across(text, size, bold, l, r);
    return r - l;
  }
  double ascent(double size) {
    setFont(cr_, size, false);
    cairo_font_extents_t f;
    cairo_font_extents(cr_, &f);
    return f.ascent;
  }
  double descent(double size) {
    setFont(cr_, size, false);
    cairo_font_extents_t f;
    cairo_font_extents(cr_, &f);
    return f.descent;
  }
  // The height of a digit's ink, to centre a tick's label on its mark.
  double digitHeight(double size) {
    setFont(cr_, size, false);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, "0", &e);
    return e.height;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// `text` as valid UTF-8, which cairo requires: a byte that is no part of
// well-formed UTF-8 (a unit from a Latin-1 shell) stands for its Latin-1
// character.
std::string utf8Text(const std::string& text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p != 0) {
    const int n = utf8Length(p);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
      p += n;
      continue;
    }
    out += static_cast<char>(0xc0 | (*p >> 6));
    out += static_cast<char>(0x80 | (*p & 0x3f));
    ++p;
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The direction labels of a disc: the picture's left, right, top, bottom.
constexpr const char* kDirections[4] = {"anterior", "posterior", "lateral", "medial"};

// What a panel needs beside its map, measured once.
struct Needs {
  double left = 0.0;        // left of the map, the border included
  double right = 0.0;       // right of the map, the border included
  double titleWidth = 0.0;  // the letter and title from the map's left end
  double leftLabel = 0.0, rightLabel = 0.0;
  std::vector<std::string> barLines;
  std::vector<double> ticks;  // before labelEnds drops any
  double tickLabelWidth = 0.0;
};

Needs needsOf(const Panel& p, double f, Measure& m) {
  Needs n;
  const double F = f * kTitleToLabel;
  if (!p.letter.empty()) n.titleWidth += m.width(p.letter, F, true) + (p.title.empty() ? 0.0 : 0.3 * F);
  if (!p.title.empty()) n.titleWidth += m.width(p.title, F);
  n.left = kPad * f;
  n.right = kPad * f;
  if (p.directions) {
    n.leftLabel = m.width(kDirections[0], f);
    n.rightLabel = m.width(kDirections[1], f);
    n.left += n.leftLabel + kDirectionGap * f;
    n.right += n.rightLabel + kDirectionGap * f;
  }
  if (p.bar) {
    n.barLines = linesOf(p.barTitle);
    if (!p.unit.empty()) n.barLines.push_back(p.unit);
    double labels = 0.0;
    n.ticks = ticksOf(p.low, p.high);
    std::vector<double> all = n.ticks;
    if (p.labelEnds) {
      all.push_back(p.low);
      all.push_back(p.high);
    }
    for (double v : all) labels = std::max(labels, m.width(labelOf(v), f));
    n.tickLabelWidth = labels;
    double column = (kBarWidth + kTickLength + kLabelGap) * f + labels;
    for (const std::string& line : n.barLines) column = std::max(column, m.width(line, f));
    n.right += kBarGap * f + column;
  }
  return n;
}

// The panel's width at map width w: the title may reach past the bar.
double panelWidth(const Needs& n, double w, double f) {
  return n.left + std::max(w + n.right, n.titleWidth + kPad * f);
}

double snap(double v, double k) { return std::round(v * k) / k; }

}  // namespace

Rgb Picture::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool formatOf(const char* path, Format& format) {
  const std::size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* end = path + n - 4;
  if (std::strcmp(end, ".png") == 0) format = Format::png;
  else if (std::strcmp(end, ".pdf") == 0) format = Format::pdf;
  else if (std::strcmp(end, ".svg") == 0) format = Format::svg;
  else return false;
  return true;
}

void mapSize(const Grid& g, int scale, double& width, double& height) {
  if (sameSpacing(g)) {
    width = static_cast<double>(g.nx) * scale;
    height = static_cast<double>(g.ny) * scale;
    return;
  }
  const double perLength = scale / std::fmin(g.dx, g.dy);
  width = std::round(g.nx * g.dx * perLength);
  height = std::round(g.ny * g.dy * perLength);
}

Status checkPictureSize(const Grid& grid, int scale) {
  double w = 0.0, h = 0.0;
  mapSize(grid, scale, w, h);
  if (w <= kMaxMapSide && h <= kMaxMapSide && w >= 1.0 && h >= 1.0) return ok;
  std::printf("A map of %.0f x %.0f pixels is too large (at most %d a side); use a smaller -scale\n",
              w, h, kMaxMapSide);
  return pictureTooLarge;
}

Status layoutFigure(const std::vector<Panel>& given, const Print& print, Layout& l) {
  l = Layout{};
  std::vector<Panel> panels = given;
  for (Panel& p : panels) {
    p.letter = utf8Text(p.letter);
    p.title = utf8Text(p.title);
    p.barTitle = utf8Text(p.barTitle);
    p.unit = utf8Text(p.unit);
  }
  Measure m;
  if (!m.ok()) {
    std::printf("Not enough memory for the figure's type\n");
    return notEnoughMemory;
  }
  const double f = print.fontSize, F = f * kTitleToLabel;
  const double k = print.dpi / 72.0;
  const bool png = print.format == Format::png;
  l.pixelsPerPoint = k;
  const Grid& g = *panels.front().grid;
  const double aspect = (g.ny * g.dy) / (g.nx * g.dx);

  std::vector<Needs> needs;
  for (const Panel& p : panels) needs.push_back(needsOf(p, f, m));
  auto total = [&](double w) {
    double sum = 0.0;
    for (const Needs& n : needs) sum += panelWidth(n, w, f);
    return sum;
  };

  // The maps' width (and height) in points.
  double mapW = 0.0, mapH = 0.0;
  if (print.scale > 0) {
    double w = 0.0, h = 0.0;
    mapSize(g, print.scale, w, h);
    int magnify = 1;
    if (h < kMinMapHeight) {
      magnify = static_cast<int>((kMinMapHeight + h - 1) / h);
      magnify = std::max(1, std::min(magnify, static_cast<int>(kMaxMapSide / w)));
    }
    mapW = w * magnify / k;
    mapH = h * magnify / k;
    l.width = total(mapW);
  } else {
    l.width = print.widthMm * kPointsPerMm;
    // The total grows with the map's width: halve the interval to the width
    // that fills the figure.
    double lo = 0.0, hi = l.width;
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (lo + hi);
      (total(mid) <= l.width ? lo : hi) = mid;
    }
    mapW = lo;
    if (png) mapW = std::floor(mapW * k) / k;
    const double least = kMinMap * f;
    if (mapW < least || total(least) > l.width) {
      const double mm = std::ceil(total(least) / kPointsPerMm);
      std::printf(
          "A figure %.6g mm wide leaves its maps too little room beside their labels at %.6g pt: "
          "give -width %.0f or more, or a smaller -fontsize\n",
          print.widthMm, f, mm);
      return pictureTooLarge;
    }
    mapH = mapW * aspect;
    if (png) mapH = std::max(1.0 / k, snap(mapH, k));
  }

  // The rows: titles, the top direction label, then the maps.
  const double lineF = m.ascent(F) + m.descent(F);
  const double asc = m.ascent(f), desc = m.descent(f), lineH = asc + desc;
  bool anyTitle = false, anyDirections = false;
  for (const Panel& p : panels) {
    anyTitle = anyTitle || !p.title.empty() || !p.letter.empty();
    anyDirections = anyDirections || p.directions;
  }
  const double top = kPad * f;
  const double titleBase = top + m.ascent(F);
  double mapY = top + (anyTitle ? lineF + kTitleGap * f : 0.0);
  const double topLabelBase = mapY + asc;
  if (anyDirections) mapY += lineH + kDirectionGap * f;
  if (png) mapY = snap(mapY, k);

  const double digit = m.digitHeight(f);
  double left = 0.0;
  l.height = 0.0;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const Panel& p = panels[i];
    const Needs& n = needs[i];
    PanelPlace pl;
    pl.mapX = left + n.left;
    if (png) pl.mapX = snap(pl.mapX, k);
    pl.mapY = mapY;
    pl.mapW = mapW;
    pl.mapH = mapH;
    const double mapRight = pl.mapX + mapW, mapBottom = mapY + mapH;
    if (!p.letter.empty() || !p.title.empty()) {
      double x = pl.mapX;
      if (!p.letter.empty()) {
        l.texts.push_back({p.letter, x, titleBase, F, true});
        x += m.width(p.letter, F, true) + 0.3 * F;
      }
      if (!p.title.empty()) l.texts.push_back({p.title, x, titleBase, F, false});
    }
    double below = mapBottom;
    double barLeft = mapRight + kBarGap * f;
    if (p.directions) {
      const double midBase = mapY + 0.5 * mapH + 0.5 * digit;
      l.texts.push_back({kDirections[0], pl.mapX - kDirectionGap * f - n.leftLabel, midBase, f, false});
      l.texts.push_back({kDirections[1], mapRight + kDirectionGap * f, midBase, f, false});
      const double cx = pl.mapX + 0.5 * mapW;
      l.texts.push_back({kDirections[2], cx - 0.5 * m.width(kDirections[2], f), topLabelBase, f, false});
      l.texts.push_back({kDirections[3], cx - 0.5 * m.width(kDirections[3], f),
                         mapBottom + kDirectionGap * f + asc, f, false});
      below += kDirectionGap * f + lineH;
      barLeft += kDirectionGap * f + n.rightLabel;
    }
    double bottom = below;

    if (p.bar) {
      // The bar's title and unit over it, then the bar to the map's foot
      // (a label's half short at each end, so its end labels fit), never
      // shorter than its ticks need.
      double y = mapY;
      for (const std::string& line : n.barLines) {
        l.texts.push_back({line, barLeft, y + asc, f, false});
        y += lineH;
      }
      pl.barX = barLeft;
      pl.barW = kBarWidth * f;
      pl.barY = y + 0.5 * lineH;
      pl.barH = std::max(mapBottom - 0.5 * digit - pl.barY, kMinBarTicks * kTickSpacing * f);
      pl.tickRight = pl.barX + pl.barW + kTickLength * f;
      const auto yOf = [&](double v) {
        const double t = std::clamp(positionIn(v, p.low, p.high), 0.0, 1.0);
        return pl.barY + (1.0 - t) * pl.barH;
      };
      if (p.labelEnds && p.high > p.low) {
        const double yLow = yOf(p.low), yHigh = yOf(p.high);
        pl.ticks.push_back(p.low);
        for (double v : n.ticks) {
          const double y2 = yOf(v);
          if (yLow - y2 >= kTickSpacing * f && y2 - yHigh >= kTickSpacing * f) pl.ticks.push_back(v);
        }
        pl.ticks.push_back(p.high);
      } else {
        pl.ticks = n.ticks;
      }
      const double labelX = pl.tickRight + kLabelGap * f;
      for (double v : pl.ticks) {
        pl.tickLabels.push_back(labelOf(v));
        pl.tickY.push_back(yOf(v));
        double lb = 0.0, rb = 0.0;
        m.across(pl.tickLabels.back(), f, false, lb, rb);
        l.texts.push_back({pl.tickLabels.back(), labelX - lb, pl.tickY.back() + 0.5 * digit, f, false});
      }
      bottom = std::max(bottom, pl.barY + pl.barH + 0.5 * lineH);
    }

    // The scale bar under the map's left end, a round length in the unit,
    // its label right of it.
    const double perPoint = g.nx * g.dx * p.length.length / mapW;
    pl.scaleLength = roundLength(kScaleShare * mapW * perPoint);
    pl.scaleW = pl.scaleLength / perPoint;
    pl.scaleX = pl.mapX;
    const double scaleBase = below + kScaleGap * f + asc;
    pl.scaleThick = 0.12 * f;
    pl.scaleY = scaleBase - 0.5 * digit - 0.5 * pl.scaleThick;
    const std::string scaleLabel = utf8Text(labelOf(pl.scaleLength) + " " + p.length.name);
    l.texts.push_back({scaleLabel, pl.scaleX + pl.scaleW + kLabelGap * f, scaleBase, f, false});
    bottom = std::max(bottom, scaleBase + desc);

    l.height = std::max(l.height, bottom + kPad * f);
    left += panelWidth(n, mapW, f);
    l.panels.push_back(pl);
  }
  if (!m.ok()) {
    std::printf("Not enough memory for the figure's type\n");
    return notEnoughMemory;
  }
  if (print.scale > 0) l.width = left;
  l.pixelWidth = static_cast<int>(std::lround(l.width * k));
  l.pixelHeight = static_cast<int>(std::lround(l.height * k));
  if (png && (l.pixelWidth > kMaxPictureSide || l.pixelHeight > kMaxPictureSide)) {
    std::printf("A picture of %d x %d pixels is too large (at most %d a side); give a smaller %s\n",
                l.pixelWidth, l.pixelHeight, kMaxPictureSide,
                print.scale > 0 ? "-scale or -dpi" : "-width or -dpi");
    return pictureTooLarge;
  }
  return ok;
}

namespace {

// Bytes of a PDF or SVG as cairo writes them.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The map as an image of `k` x `k` pixels per node, the top row the largest y.
cairo_surface_t* mapImage(const Panel& p, int k, int threads) {
  const Grid& g = *p.grid;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.nx * k, g.ny * k);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return image;
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Rows in pieces over the threads: a large film map has millions of nodes.
  constexpr int kRows = 64;
  const int rows = g.ny * k;
  frame::parallelFor((rows + kRows - 1) / kRows, threads, [&](int piece) {
    for (int row = piece * kRows; row < std::min(rows, (piece + 1) * kRows); ++row) {
      auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) *
                                                             static_cast<std::size_t>(stride));
      const int r = g.ny - 1 - row / k;
      for (int c = 0; c < g.nx; ++c) {
        const std::size_t at = g.index(c, r);
        Rgb colour = kBackground;
        if (g.mark[at] == Mark::outside) colour = kOutsideGrey;
        else if (g.mark[at] == Mark::pressure)
          colour = colourAt(*p.map, positionIn(g.value[at], p.low, p.high));
        const std::uint32_t v = (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
        for (int i = 0; i < k; ++i) line[c * k + i] = v;
      }
    }
  });
  cairo_surface_mark_dirty(image);
  return image;
}

// The boundary between nodes in contact and the others, along the cells'
// sides, each straight run of sides one segment.
void edgePath(cairo_t* cr, const Edge& e, const PanelPlace& pl) {
  const Grid& g = *e.of;
  const double cw = pl.mapW / g.nx, ch = pl.mapH / g.ny;
  auto in = [&](int c, int r) { return inContact(g, g.index(c, r), e.threshold); };
  // Vertical sides: between columns c and c + 1, picture rows from the top.
  for (int c = 0; c + 1 < g.nx; ++c) {
    int start = -1;
    for (int row = 0; row <= g.ny; ++row) {
      const bool side = row < g.ny && in(c, g.ny - 1 - row) != in(c + 1, g.ny - 1 - row);
      if (side && start < 0) start = row;
      if (!side && start >= 0) {
        cairo_move_to(cr, pl.mapX + (c + 1) * cw, pl.mapY + start * ch);
        cairo_line_to(cr, pl.mapX + (c + 1) * cw, pl.mapY + row * ch);
        start = -1;
      }
    }
  }
  // Horizontal sides: between picture rows row and row + 1.
  for (int row = 0; row + 1 < g.ny; ++row) {
    int start = -1;
    for (int c = 0; c <= g.nx; ++c) {
      const bool side = c < g.nx && in(c, g.ny - 1 - row) != in(c, g.ny - 2 - row);
      if (side && start < 0) start = c;
      if (!side && start >= 0) {
        cairo_move_to(cr, pl.mapX + start * cw, pl.mapY + (row + 1) * ch);
        cairo_line_to(cr, pl.mapX + c * cw, pl.mapY + (row + 1) * ch);
        start = -1;
      }
    }
  }
}

// Everything but the texts' glyphs depends on the panel; one call per panel.
bool drawPanel(cairo_t* cr, const Panel& p, const PanelPlace& pl, Format format, int threads) {
  // An SVG names no filter for its images, and viewers smooth them: its
  // cells are whole blocks of pixels, about 300 a inch, so that smoothing
  // only touches their sides.
  int k = 1;
  if (format == Format::svg) {
    const double cell = pl.mapW / p.grid->nx * 300.0 / 72.0;
    k = std::clamp(static_cast<int>(std::ceil(cell)), 1, std::max(1, 4096 / std::max(p.grid->nx, p.grid->ny)));
  }
  cairo_surface_t* image = mapImage(p, k, threads);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  cairo_save(cr);
  cairo_rectangle(cr, pl.mapX, pl.mapY, pl.mapW, pl.mapH);
  cairo_clip(cr);
  cairo_translate(cr, pl.mapX, pl.mapY);
  cairo_scale(cr, pl.mapW / (p.grid->nx * k), pl.mapH / (p.grid->ny * k));
  cairo_set_source_surface(cr, image, 0.0, 0.0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);

  cairo_set_line_width(cr, kLine);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const Edge& e : p.edges) {
    cairo_save(cr);
    cairo_rectangle(cr, pl.mapX, pl.mapY, pl.mapW, pl.mapH);
    cairo_clip(cr);
    cairo_new_path(cr);
    edgePath(cr, e, pl);
    setColour(cr, e.colour);
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  if (p.bar) {
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0.0, pl.barY + pl.barH, 0.0, pl.barY);
    for (int i = 0; i < p.map->count; ++i) {
      const Rgb c = p.map->stops[i];
      cairo_pattern_add_color_stop_rgb(ramp, static_cast<double>(i) / (p.map->count - 1), c.r / 255.0,
                                       c.g / 255.0, c.b / 255.0);
    }
    cairo_rectangle(cr, pl.barX, pl.barY, pl.barW, pl.barH);
    cairo_set_source(cr, ramp);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    setColour(cr, kInk);
    cairo_rectangle(cr, pl.barX, pl.barY, pl.barW, pl.barH);
    for (double y : pl.tickY) {
      cairo_move_to(cr, pl.barX + pl.barW, y);
      cairo_line_to(cr, pl.tickRight, y);
    }
    cairo_stroke(cr);
  }
  setColour(cr, kInk);
  cairo_rectangle(cr, pl.scaleX, pl.scaleY, pl.scaleW, pl.scaleThick);
  cairo_fill(cr);
  return true;
}

void sayNoMemory(const Layout& l, const Print& print) {
  if (print.format == Format::png)
    std::printf("Not enough memory for the picture (%d x %d pixels)\n", l.pixelWidth, l.pixelHeight);
  else
    std::printf("Not enough memory for the figure (%s)\n", print.format == Format::pdf ? "PDF" : "SVG");
}

}  // namespace

Status drawFigure(const std::vector<Panel>& panels, const Print& print, const Layout& l,
                  Drawn& drawn) {
  releaseFontsAtExit();
  drawn = Drawn{};
  drawn.format = print.format;
  drawn.widthMm = l.width / kPointsPerMm;
  drawn.heightMm = l.height / kPointsPerMm;
  cairo_surface_t* surface = nullptr;
  if (print.format == Format::png)
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.pixelWidth, l.pixelHeight);
  else if (print.format == Format::pdf)
    surface = cairo_pdf_surface_create_for_stream(appendBytes, &drawn.bytes, l.width, l.height);
  else
    surface = cairo_svg_surface_create_for_stream(appendBytes, &drawn.bytes, l.width, l.height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> own(surface,
                                                                               cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    sayNoMemory(l, print);
    return notEnoughMemory;
  }
  if (print.format == Format::svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  cairo_t* cr = cairo_create(surface);
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> ownCr(cr, cairo_destroy);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    sayNoMemory(l, print);
    return notEnoughMemory;
  }
  if (print.format == Format::png) cairo_scale(cr, l.pixelsPerPoint, l.pixelsPerPoint);
  fontOptions(cr);
  setColour(cr, kBackground);
  cairo_paint(cr);
  bool drew = true;
  for (std::size_t i = 0; i < panels.size() && drew; ++i) drew = drawPanel(cr, panels[i], l.panels[i], print.format, print.threads);
  setColour(cr, kInk);
  for (const Text& t : l.texts) {
    setFont(cr, t.size, t.bold);
    cairo_move_to(cr, t.x, t.y);
    cairo_show_text(cr, t.text.c_str());
  }
  if (!drew || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    sayNoMemory(l, print);
    return notEnoughMemory;
  }
  if (print.format != Format::png) {
    // cairo may crash when memory runs out while it finishes a file (its
    // font subsets): it finishes only with room to spare, else the surface
    // is left unfinished (and unfreed: freeing would finish it).
    void* room = std::malloc(kFinishRoom);
    if (room == nullptr) {
      sayNoMemory(l, print);
      surfaceLeft = true;
      (void)own.release();
      return notEnoughMemory;
    }
    std::free(room);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      sayNoMemory(l, print);
      return notEnoughMemory;
    }
    return ok;
  }
  cairo_surface_flush(surface);
  try {
    drawn.picture = pictureOf(surface, print.threads);
  } catch (const std::bad_alloc&) {
    sayNoMemory(l, print);
    return notEnoughMemory;
  }
  return ok;
}

Picture pictureOf(cairo_surface_t* surface, int threads) {
  Picture pic;
  pic.width = cairo_image_surface_get_width(surface);
  pic.height = cairo_image_surface_get_height(surface);
  pic.rgb.resize(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 3);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  constexpr int kRows = 64;
  frame::parallelFor((pic.height + kRows - 1) / kRows, threads, [&](int piece) {
    for (int y = piece * kRows; y < std::min(pic.height, (piece + 1) * kRows); ++y) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
      std::uint8_t* out = pic.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width) * 3;
      for (int x = 0; x < pic.width; ++x) {
        const std::uint32_t v = line[x];
        *out++ = static_cast<std::uint8_t>(v >> 16);
        *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v);
      }
    }
  });
  return pic;
}

Status makeFigure(const std::vector<Panel>& panels, const Print& print, Drawn& drawn) {
  Layout l;
  const Status status = layoutFigure(panels, print, l);
  if (status != ok) return status;
  return drawFigure(panels, print, l, drawn);
}

bool writeDrawn(FILE* out, const Drawn& drawn, int threads) {
  if (drawn.format == Format::png) return writePng(out, drawn.picture, threads);
  return std::fwrite(drawn.bytes.data(), 1, drawn.bytes.size(), out) == drawn.bytes.size() &&
         std::ferror(out) == 0;
}

std::string sizeText(const Drawn& drawn) {
  char text[80];
  if (drawn.format == Format::png)
    std::snprintf(text, sizeof text, "%d x %d pixels", drawn.picture.width, drawn.picture.height);
  else
    std::snprintf(text, sizeof text, "%.1f x %.1f mm", drawn.widthMm, drawn.heightMm);
  return text;
}

}  // namespace maps
