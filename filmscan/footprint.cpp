/*
 * Decides which pixels of a scan are film and turns the answer into mask bytes and printed lines.
 * With a backdrop named, the border's values give the background's level, the whole image's
 * histogram gives the film's, and a flood fill from the border clears the background; otherwise
 * the given rectangles are filled in. findFootprint has to succeed first: its flags of 0 or 1 span
 * the whole image, and maskBytes cuts the kept part out of them. The whitening and the printed
 * pixel count then work on that mask, not on the flags.
 */
#include "footprint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace filmscan {

// The match is exact and case-sensitive, and `backdrop` keeps its old value when the name is
// refused.
bool parseBackdrop(const char* name, FootprintAsk::Backdrop& backdrop) {
  if (std::strcmp(name, "black") == 0) backdrop = FootprintAsk::black;
  else if (std::strcmp(name, "white") == 0) backdrop = FootprintAsk::white;
  else return false;
  return true;
}

namespace {

// Gives "white" for `none` too, so callers check for `none` first.
const char* nameOf(FootprintAsk::Backdrop b) { return b == FootprintAsk::black ? "black" : "white"; }

// Every pixel of the outermost rows and columns, each once.
std::vector<std::size_t> borderPixels(int width, int height) {
  std::vector<std::size_t> at;
  const auto index = [&](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  };
  for (int x = 0; x < width; ++x) {
    at.push_back(index(x, 0));
    // In an image one row high the top row is also the bottom one; without this test its pixels
    // would count twice in levelsOf's share and medians. A 4 x 3 image gives 8 pixels here and 2
    // from the side columns.
    if (height > 1) at.push_back(index(x, height - 1));
  }
  for (int y = 1; y + 1 < height; ++y) {
    at.push_back(index(0, y));
    if (width > 1) at.push_back(index(width - 1, y));
  }
  return at;
}

// Takes a copy because nth_element reorders it; `v` must not be empty.
double median(std::vector<double> v) {
  const std::size_t half = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half), v.end());
  const double upper = v[half];
  if (v.size() % 2 == 1) return upper;
  // nth_element has left nothing larger than `upper` in front of it, so the largest value there is
  // the other middle one: 1, 9, 3, 5 gives upper 5 and 3 before it, hence 4.
  return (upper + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half))) / 2.0;
}

// The background's and the film's levels, or noFilm after its line.
Status levelsOf(const Image& image, FootprintAsk::Backdrop backdrop,
                const std::vector<std::size_t>& border, BackdropLevels& levels) {
  const bool black = backdrop == FootprintAsk::black;
  std::vector<double> side;
  // Keeps just the border values in the backdrop's half of the range, so film of the other half
  // that reaches the edge does not shift the medians. Of 10 border pixels 5 are enough and 4 are
  // refused.
  for (std::size_t at : border) {
    const int v = image.value[at];
    if (black ? v < 128 : v >= 128) side.push_back(v);
  }
  // A film that the scan's edge cuts covers part of the border; at least
  // half of it must still show the background, or a film touching the
  // border could pass for a background of the other colour.
  if (side.size() * 2 < border.size()) {
    std::printf("-background %s: only %zu of the %zu pixels on the image's border are %s (%s): "
                "the film covers most of the border or the background is not %s; give -footprint "
                "rectangles instead\n",
                nameOf(backdrop), side.size(), border.size(), black ? "dark" : "bright",
                black ? "below 128" : "128 or above", nameOf(backdrop));
    return noFilm;
  }
  levels.background = median(side);
  std::vector<double> deviation;
  for (double v : side) deviation.push_back(std::fabs(v - levels.background));
  // The factor 1.4826 scales the median absolute deviation to the standard deviation of normally
  // distributed noise. The floor covers a perfectly even background, whose deviations are all 0.
  levels.spread = std::fmax(1.4826 * median(deviation), 1.0);

  std::array<std::size_t, 256> histogram{};
  for (std::uint8_t v : image.value) ++histogram[v];
  // The 8 decides up to a spread of 2; a spread of 3 asks for 12. With a black background at level
  // 10 and spread 1, values up to 18 are passed over and 19 is the first that can be film.
  const double apart = std::fmax(4.0 * levels.spread, 8.0);
  int mode = -1;
  const auto count = [&](int v) { return histogram[static_cast<std::size_t>(v)]; };
  for (int v = 0; v < 256; ++v) {
    if (std::fabs(v - levels.background) <= apart || count(v) == 0) continue;
    // The film lies on the other side of the background's level from the
    // border's dark (or bright) end.
    if (black ? v < levels.background : v > levels.background) continue;
    // The strict comparison keeps the darkest of equally common values.
    if (mode < 0 || count(v) > count(mode)) mode = v;
  }
  if (mode < 0) {
    std::printf("-background %s: no pixel differs from the background's level %.6g by more than "
                "%.3g, so there is no film to tell from it\n",
                nameOf(backdrop), levels.background, apart);
    return noFilm;
  }
  levels.film = mode;
  // Background 10 and film 181 give 95.5, so the cut need not be a whole number.
  levels.cut = (levels.background + mode) / 2.0;
  return ok;
}

// 1 for every pixel not joined to the border on the background's side.
std::vector<std::uint8_t> filmOf(const Image& image, bool black, double cut,
                                 const std::vector<std::size_t>& border) {
  // Both comparisons are strict: a pixel exactly on the cut stays film.
  const auto isBackground = [&](std::size_t at) {
    return black ? image.value[at] < cut : image.value[at] > cut;
  };
  std::vector<std::uint8_t> film(image.value.size(), 1);
  // Pixels still to spread from; kMaxPixels keeps their index in 32 bits,
  // which halves the stack of a large background.
  std::vector<std::uint32_t> open;
  for (std::size_t at : border)
    if (film[at] && isBackground(at)) {
      // Cleared before it is pushed, so the flag also marks the pixel as visited: none enters the
      // stack twice and the loop below must end.
      film[at] = 0;
      open.push_back(static_cast<std::uint32_t>(at));
    }
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t n = film.size();
  while (!open.empty()) {
    const std::size_t at = open.back();
    open.pop_back();
    const std::size_t x = at % w;
    // `n` stands for a neighbour that does not exist and fails the test below. The tests on `x`
    // stop the fill from wrapping between rows: at width 4, pixel 4 starts row 1, and its left
    // neighbour must not be pixel 3, the end of row 0.
    const std::size_t next[4] = {x > 0 ? at - 1 : n, x + 1 < w ? at + 1 : n, at >= w ? at - w : n,
                                 at + w < n ? at + w : n};
    for (std::size_t to : next)
      if (to < n && film[to] && isBackground(to)) {
        film[to] = 0;
        open.push_back(static_cast<std::uint32_t>(to));
      }
  }
  return film;
}

}  // namespace

// A backdrop takes precedence, and the rectangles are then not looked at. Check `status` before
// using `film`: after noFilm it is empty, and after outsideImage it holds just the rectangles
// before the refused one.
FilmFootprint findFootprint(const FootprintAsk& ask, const Image& image) {
  FilmFootprint f;
  if (ask.backdrop != FootprintAsk::none) {
    const std::vector<std::size_t> border = borderPixels(image.width, image.height);
    f.status = levelsOf(image, ask.backdrop, border, f.levels);
    if (f.status != ok) return f;
    f.film = filmOf(image, ask.backdrop == FootprintAsk::black, f.levels.cut, border);
    return f;
  }
  f.film.assign(image.value.size(), 0);
  for (std::size_t i = 0; i < ask.rects.size(); ++i) {
    const Rect& r = ask.rects[i];
    // Has to come before the fill, which does no bounds check of its own. Overlapping rectangles
    // do no harm, since they set the same 1 again.
    if (!insideImage(r, image.width, image.height)) {
      std::printf("Footprint %zu at x %d, y %d, %d x %d pixels reaches outside the %d x %d image: "
                  "give a rectangle inside it\n",
                  i + 1, r.x, r.y, r.w, r.h, image.width, image.height);
      f.status = outsideImage;
      return f;
    }
    for (int y = r.y; y < r.y + r.h; ++y)
      std::fill_n(f.film.begin() + static_cast<std::ptrdiff_t>(
                                       static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(r.x)),
                  r.w, std::uint8_t{1});
  }
  return f;
}

// `imageWidth` is the whole image's width, not the kept part's, because it steps through `film`.
// At width 10, a part at x 2, y 1 starts at index 12 and its next row at 22. `kept` must lie
// inside the image.
std::vector<std::uint8_t> maskBytes(const FilmFootprint& footprint, int imageWidth,
                                    const Rect& kept) {
  std::vector<std::uint8_t> mask;
  mask.reserve(static_cast<std::size_t>(kept.w) * static_cast<std::size_t>(kept.h));
  for (int y = kept.y; y < kept.y + kept.h; ++y)
    for (int x = kept.x; x < kept.x + kept.w; ++x)
      mask.push_back(footprint.film[static_cast<std::size_t>(y) * static_cast<std::size_t>(imageWidth) +
                                    static_cast<std::size_t>(x)]
                         ? 255
                         : 0);
  return mask;
}

// `mask` needs a byte for each one in `raw`, in the same order, so both must cover the same kept
// part.
void whitenOffFilm(std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& mask) {
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (mask[i] == 0) raw[i] = 255;
}

void printFootprint(const FootprintAsk& ask, const FilmFootprint& footprint,
                    const std::vector<std::uint8_t>& mask, const PixelSize& size) {
  if (ask.backdrop != FootprintAsk::none) {
    const BackdropLevels& l = footprint.levels;
    std::printf("background : %s, level %.6g on the image's border (spread %.3g), film %d: "
                "pixels %s %.6g joined to the border are background\n",
                nameOf(ask.backdrop), l.background, l.spread, l.film,
                ask.backdrop == FootprintAsk::black ? "below" : "above", l.cut);
  } else {
    std::printf("footprint : %zu rectangle%s given\n", ask.rects.size(),
                ask.rects.size() == 1 ? "" : "s");
  }
  // Counts the kept part alone, so film cropped away is missing from the share and the area. With
  // a pixel size of 0.5 mm, 400 film pixels make 100 mm^2.
  const std::size_t on = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 255));
  // An empty mask would otherwise divide by zero.
  const double share = mask.empty() ? 0.0 : 100.0 * static_cast<double>(on) / static_cast<double>(mask.size());
  if (size.known)
    std::printf("film : %zu of %zu pixels of the part kept (%.3g %%), %.6g mm^2\n", on, mask.size(),
                share, static_cast<double>(on) * size.mm * size.mm);
  else
    std::printf("film : %zu of %zu pixels of the part kept (%.3g %%); no pixel size, so no area "
                "in mm^2\n",
                on, mask.size(), share);
}

// Reports only; the file itself is not written here.
void printMaskWritten(const std::string& path, const std::vector<std::uint8_t>& mask) {
  if (path.empty()) return;
  std::printf("mask written to file : %s (%zu bytes, 255 on the film, 0 off it)\n", path.c_str(),
              mask.size());
}

void echoFootprint(const FootprintAsk& ask) {
  if (ask.backdrop != FootprintAsk::none)
    std::printf("footprint : the film on a %s background\n", nameOf(ask.backdrop));
  // Prints nothing when no rectangles were given, which leaves the mask line as the one line
  // printed in every case.
  for (const Rect& r : ask.rects)
    std::printf("footprint : x %d, y %d, %d x %d pixels\n", r.x, r.y, r.w, r.h);
  if (ask.mask.empty()) std::printf("mask : none\n");
  else std::printf("mask : %s\n", ask.mask.c_str());
}

}  // namespace filmscan
