/*
 * Inverts and measures an image's 8-bit values, cuts rectangles out of them and writes bytes to
 * one or more files. bytesOutput and rowsOutput wrap the bytes in a callback that refers to the
 * caller's data and runs later. writeOutputs registers the outputs with a frame::OutputSet, opens
 * the set, runs the callbacks on its streams and commits last. The functions that walk a rectangle
 * do no bounds check, so insideImage has to hold first.
 */
#include "raster.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "output_set.h"

namespace filmscan {

// The sums are made in long long, so an x near the top of int cannot overflow into a false match.
// The far edge may touch the border: x 90, w 10 fits a width of 100, x 91 does not.
bool insideImage(const Rect& r, int width, int height) {
  return r.w >= 1 && r.h >= 1 && r.x >= 0 && r.y >= 0 &&
         static_cast<long long>(r.x) + r.w <= width && static_cast<long long>(r.y) + r.h <= height;
}

void invertValues(Image& image) {
  for (std::uint8_t& v : image.value) v = static_cast<std::uint8_t>(255 - v);
  // Inversion reverses the order, so the old high gives the new low: 10 to 200 becomes 55 to 245.
  if (!image.range.empty())
    image.range = {static_cast<std::uint8_t>(255 - image.range.high),
                   static_cast<std::uint8_t>(255 - image.range.low)};
}

ValueRange rangeOf(const std::uint8_t* first, std::size_t count) {
  // Starts from the reversed pair 255, 0, so the first byte replaces both ends; a count of 0
  // returns that pair.
  std::uint8_t low = 255, high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    low = first[i] < low ? first[i] : low;
    high = first[i] > high ? first[i] : high;
  }
  return {low, high};
}

ValueRange rangeOf(const Image& image, const Rect& r) {
  ValueRange range;
  // Measured row by row because the rows of a narrower rectangle do not touch in memory; the range
  // is the union of theirs.
  for (int row = r.y; row < r.y + r.h; ++row)
    range.add(rangeOf(image.value.data() +
                          static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(r.x),
                      static_cast<std::size_t>(r.w)));
  return range;
}

std::vector<std::uint8_t> cropBytes(const Image& image, const Rect& r) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
  for (int row = r.y; row < r.y + r.h; ++row) {
    const auto* first = image.value.data() +
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(r.x);
    bytes.insert(bytes.end(), first, first + r.w);
  }
  return bytes;
}

std::string rawNameFor(const std::string& input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  // Dots in folder names must not count: in "scans.d/film" the dot is at 5 and the base at 8, so
  // ".raw" is appended, while "a/film.tif" becomes "a/film.raw".
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= base) return input + ".raw";
  return input.substr(0, dot) + ".raw";
}

namespace {

Status openFailed(const std::string& path) {
  std::printf("Failure opening file %s\n", path.c_str());
  return openFailure;
}

}  // namespace

Status writeOutputs(const std::vector<Output>& outputs) {
  frame::OutputSet out;
  for (const Output& o : outputs) out.add(o.option, o.path.c_str());
  // The whole set opens before any callback runs, so a bad path among several outputs ends the run
  // with no bytes written by them.
  if (!out.open()) {
    const frame::OutputSet::Problem& p = out.problem();
    if (p.kind == frame::OutputSet::Problem::sameFile) {
      out.sayProblem();
      return openFailure;
    }
    if (p.kind == frame::OutputSet::Problem::foreignLink ||
        p.kind == frame::OutputSet::Problem::brokenLink) {
      out.sayProblem();  // its line, then "Failure opening file"
      return openFailure;
    }
    if (p.kind == frame::OutputSet::Problem::folder)
      std::printf("Output %s is a folder: name a file with %s\n", p.path, p.option);
    else if (p.kind == frame::OutputSet::Problem::onInput)
      std::printf("Output file %s is the same file as the input %s: name another with %s\n", p.path,
                  p.input.c_str(), p.option);
    else
      std::printf("Cannot create a file beside %s: check that its folder exists and is writable\n",
                  p.path);
    return openFailed(p.path);
  }
  bool whole = true;
  // The write stands left of the && so that it still runs after an earlier output has failed; the
  // other order would skip it.
  for (const Output& o : outputs) whole = o.write(out.stream(o.option)) && whole;
  // A single incomplete output keeps commit from being called for the whole set.
  if (!whole || !out.commit()) {
    // The set may hold no problem path, as when only a callback reported failure; the first
    // output's path is then named, which needs a non-empty list.
    const char* path = out.problem().path != nullptr ? out.problem().path : outputs.front().path.c_str();
    std::printf("Failure writing file %s: check the space left on its disk and run again\n", path);
    return writeFailure;
  }
  return ok;
}

namespace {

// `count` bytes from `first` in writes of up to kWriteBytes; false when
// one did not go out whole.
bool writeSlices(FILE* f, const std::uint8_t* first, std::size_t count) {
  // 2.5 MiB go out as 1, 1 and 0.5 MiB. A count of 0 writes nothing and succeeds.
  for (std::size_t at = 0; at < count; at += kWriteBytes) {
    const std::size_t n = std::min(kWriteBytes, count - at);
    if (std::fwrite(first + at, 1, n, f) != n) return false;
  }
  return true;
}

}  // namespace

Output bytesOutput(const char* option, std::string path, const std::vector<std::uint8_t>& bytes) {
  return {option, std::move(path),
          [&bytes](FILE* f) { return writeSlices(f, bytes.data(), bytes.size()); }};
}

Output rowsOutput(const char* option, std::string path, const Image& image, const Rect& kept) {
  // The image is held by reference but the rectangle by value, so the caller's Rect may be gone
  // when the callback runs.
  return {option, std::move(path), [&image, kept](FILE* f) {
            const auto width = static_cast<std::size_t>(image.width);
            const auto w = static_cast<std::size_t>(kept.w);
            const std::uint8_t* top = image.value.data() + static_cast<std::size_t>(kept.y) * width +
                                      static_cast<std::size_t>(kept.x);
            // Whole rows lie one behind the other already.
            if (w == width) return writeSlices(f, top, w * static_cast<std::size_t>(kept.h));
            // Narrower rows are gathered into slices; the stream's own
            // buffer takes them where no slice can be had.
            std::vector<std::uint8_t> slice;
            try {
              // At least one full row must fit, even one wider than kWriteBytes; the flush test
              // below relies on it.
              slice.reserve(std::max(kWriteBytes, w));
            } catch (const std::bad_alloc&) {
              for (int r = 0; r < kept.h; ++r)
                if (std::fwrite(top + static_cast<std::size_t>(r) * width, 1, w, f) != w) return false;
              return true;
            }
            for (int r = 0; r < kept.h; ++r) {
              // Flushing before the row would overflow the capacity keeps insert from
              // reallocating, which could throw outside the try. With a capacity of 1048576 and
              // rows of 3000 bytes, 349 rows (1047000 bytes) are gathered and the 350th flushes
              // them first.
              if (slice.size() + w > slice.capacity()) {
                if (!writeSlices(f, slice.data(), slice.size())) return false;
                slice.clear();
              }
              const std::uint8_t* row = top + static_cast<std::size_t>(r) * width;
              slice.insert(slice.end(), row, row + w);
            }
            // The last rows are still in the slice here, since the loop flushes only to make room.
            return writeSlices(f, slice.data(), slice.size());
          }};
}

Status writeRaw(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return writeOutputs({bytesOutput("-o", path, bytes)});
}

}  // namespace filmscan
