#include "channel.h"

#include <cstring>

namespace filmscan {
namespace {

struct Named {
  const char* name;
  Channel channel;
};
constexpr Named kChannels[] = {{"grey", Channel::grey},
                               {"red", Channel::red},
                               {"green", Channel::green},
                               {"blue", Channel::blue},
                               {"luminance", Channel::luminance}};

}  // namespace

bool parseChannel(const char* name, Channel& channel) {
  for (const Named& n : kChannels) {
    if (std::strcmp(n.name, name) == 0) {
      channel = n.channel;
      return true;
    }
  }
  return false;
}

const char* channelName(Channel channel) {
  for (const Named& n : kChannels)
    if (n.channel == channel) return n.name;
  return "";
}

std::uint8_t to8(std::uint32_t v16) {
  return static_cast<std::uint8_t>((v16 * 255u + 32767u) / 65535u);
}

Channel effectiveChannel(bool colour, Channel asked) {
  if (!colour) return Channel::grey;
  return asked == Channel::grey ? Channel::luminance : asked;
}

namespace {

// One row for one channel choice and depth, with the range kept in
// registers; the choice is taken out of the pixel loop, and the common
// strides (kStep 1, grey, and 3, RGB; 0 any other) are known to the
// compiler, which can then work on several pixels at once.
template <bool kLuminance, bool kSixteen, int kStep>
ValueRange convertAs(const std::uint16_t* row, int width, int runtimeStep, int pick, std::uint8_t* out) {
  const int step = kStep > 0 ? kStep : runtimeStep;
  std::uint8_t low = 255, high = 0;
  for (int i = 0; i < width; ++i) {
    const std::uint16_t* px = row + static_cast<long>(i) * step;
    std::uint32_t v = 0;
    if constexpr (kLuminance)
      v = (2126u * px[0] + 7152u * px[1] + 722u * px[2] + 5000u) / 10000u;
    else
      v = px[pick];
    const std::uint8_t b = kSixteen ? to8(v) : static_cast<std::uint8_t>(v);
    out[i] = b;
    low = b < low ? b : low;
    high = b > high ? b : high;
  }
  return {low, high};
}

template <bool kLuminance, bool kSixteen>
ValueRange convertDepth(const std::uint16_t* row, int width, int step, int pick, std::uint8_t* out) {
  if (step == 3) return convertAs<kLuminance, kSixteen, 3>(row, width, step, pick, out);
  if (step == 1 && !kLuminance) return convertAs<kLuminance, kSixteen, 1>(row, width, step, pick, out);
  return convertAs<kLuminance, kSixteen, 0>(row, width, step, pick, out);
}

}  // namespace

ValueRange convertRow(const RowLayout& layout, const std::uint16_t* row, int width, Channel channel,
                      std::uint8_t* out) {
  const Channel use = effectiveChannel(layout.colour, channel);
  const int step = layout.samples;
  // The sample offset of a single-sample choice.
  const int pick = use == Channel::green ? 1 : use == Channel::blue ? 2 : 0;
  const bool sixteen = layout.bits == 16;
  if (use == Channel::luminance)
    return sixteen ? convertDepth<true, true>(row, width, step, pick, out)
                   : convertDepth<true, false>(row, width, step, pick, out);
  return sixteen ? convertDepth<false, true>(row, width, step, pick, out)
                 : convertDepth<false, false>(row, width, step, pick, out);
}

}  // namespace filmscan
