// From a decoded row of samples to one 8-bit value per pixel.
#pragma once

#include <cstdint>

namespace filmscan {

enum class Channel { grey, red, green, blue, luminance };

// The channel named `name` ("grey", "red", "green", "blue", "luminance");
// false when there is none of that name.
bool parseChannel(const char* name, Channel& channel);
const char* channelName(Channel channel);

// How one decoded row stores its pixels: `samples` values per pixel, the
// first three red, green, blue (colour) or the first one grey; any further
// samples (alpha) are ignored. Values run from 0 to 2^bits - 1, bits 8 or 16.
struct RowLayout {
  int samples = 1;
  bool colour = false;
  int bits = 8;
};

// A 16-bit value as 8 bits: (v * 255 + 32767) / 65535, in integers.
std::uint8_t to8(std::uint32_t v16);

// The channel actually used on an image of this layout: grey images are
// taken as they are (any choice gives "grey"); on colour images "grey"
// means luminance.
Channel effectiveChannel(bool colour, Channel asked);

// The least and the greatest of a set of values; empty (low above high)
// until a value is added.
struct ValueRange {
  std::uint8_t low = 255;
  std::uint8_t high = 0;
  bool empty() const { return low > high; }
  void add(const ValueRange& other) {
    if (other.low < low) low = other.low;
    if (other.high > high) high = other.high;
  }
};

// Fills out[0 .. width-1] from one row and gives the range of what it wrote
// (gathered here, so that no later pass over the image is needed for it). Grey: the grey sample. Colour: the
// chosen sample, or the luminance of the stored values with the Rec. 709
// weights in integers, (2126 R + 7152 G + 722 B + 5000) / 10000, at the
// row's depth. 16-bit results then go through to8.
ValueRange convertRow(const RowLayout& layout, const std::uint16_t* row, int width, Channel channel,
                      std::uint8_t* out);

}  // namespace filmscan
