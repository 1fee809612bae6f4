// Where the film lies on the scan: found as the scanner's lid or a sheet
// behind the film (the region of the background's colour that touches the
// image's border) or given as rectangles by hand, and written as the mask
// raw beside the film's raw, 255 on the film and 0 off it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "raster.h"
#include "resolution.h"
#include "status.h"

namespace filmscan {

// What the command line says about the footprint.
struct FootprintAsk {
  enum Backdrop { none, black, white } backdrop = none;
  std::vector<Rect> rects;  // -footprint, in the picture's pixels as -crop counts
  std::string mask;         // -mask: the file to write; empty for none

  bool given() const { return backdrop != none || !rects.empty(); }
};

// "black" or "white" into `backdrop`; false for another name.
bool parseBackdrop(const char* name, FootprintAsk::Backdrop& backdrop);

// How -background told the film from the background: the background's
// level (the median of the border pixels in its half of the range), their
// spread (1.4826 times their median absolute deviation, at least 1), the
// film's level (the most common value farther than max(4 spreads, 8) from
// the background's) and the cut halfway between the two.
struct BackdropLevels {
  double background = 0.0, spread = 0.0;
  int film = 0;
  double cut = 0.0;
};

struct FilmFootprint {
  Status status = ok;
  std::vector<std::uint8_t> film;  // width * height of the image: 1 on the film
  BackdropLevels levels;           // with -background
};

// The footprint on the whole image, from its values as read (before
// -invert). -background: the background is every pixel on the
// background's side of the cut (below it for black, above it for white)
// joined to a border pixel on that side through its four neighbours; all
// else, holes in the film included, is film. It is refused, with one line
// and noFilm, when fewer than half of the border pixels lie in the
// colour's half of the range (below 128 for black, 128 and above for
// white), or when no value lies far enough from the background's to be
// film. -footprint: the union of the rectangles, each inside the image (or
// refused with one line and outsideImage).
FilmFootprint findFootprint(const FootprintAsk& ask, const Image& image);

// The mask bytes of the part kept: 255 on the film, 0 off it, rows from the
// top down as the raw's.
std::vector<std::uint8_t> maskBytes(const FilmFootprint& footprint, int imageWidth,
                                    const Rect& kept);

// Writes 255 (white: the least pressure rawgrid reads) into every byte of
// `raw` that `mask` leaves off the film.
void whitenOffFilm(std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& mask);

// The lines of the footprint: with -background, how the film was told from
// it; then "film : N of M pixels of the part kept (P %), A mm^2" (in pixels
// where the pixel size is unknown).
void printFootprint(const FootprintAsk& ask, const FilmFootprint& footprint,
                    const std::vector<std::uint8_t>& mask, const PixelSize& size);

// "mask written to file : %s (%zu bytes, 255 on the film, 0 off it)\n" when
// `path` is not empty.
void printMaskWritten(const std::string& path, const std::vector<std::uint8_t>& mask);

// The echo of the footprint's options, a line each.
void echoFootprint(const FootprintAsk& ask);

}  // namespace filmscan
