#include "test_jpeg.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace testjpeg {
namespace {

struct Failure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void fail(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  ADD_FAILURE() << "libjpeg: " << text;
  std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}

// A TIFF directory entry whose value fits its four bytes, or points at
// `data` behind the directory.
struct Tag {
  std::uint16_t tag, type;
  std::uint32_t count, value;
};

class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  void u16(std::uint32_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  std::string bytes;

 private:
  void put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      bytes.push_back(static_cast<char>((v >> shift) & 0xff));
    }
  }
  bool big_;
};

}  // namespace

std::string exifBlock(int orientation, int unit, double x, double y, bool bigEndian) {
  std::vector<Tag> tags;
  // The rationals stand behind the directory: 8 header bytes, the count,
  // the entries and the next-directory offset.
  const std::uint32_t count = (orientation != 0 ? 1u : 0u) + (unit != 0 ? 3u : 0u);
  const std::uint32_t data = 8 + 2 + 12 * count + 4;
  if (orientation != 0) tags.push_back({0x0112, 3, 1, static_cast<std::uint32_t>(orientation)});
  if (unit != 0) {
    tags.push_back({0x011a, 5, 1, data});
    tags.push_back({0x011b, 5, 1, data + 8});
    tags.push_back({0x0128, 3, 1, static_cast<std::uint32_t>(unit)});
  }
  Writer w(bigEndian);
  w.u16(bigEndian ? 0x4d4d : 0x4949);  // "MM" or "II"
  w.u16(42);
  w.u32(8);
  w.u16(count);
  for (const Tag& t : tags) {
    w.u16(t.tag);
    w.u16(t.type);
    w.u32(t.count);
    if (t.type == 3) {
      // A SHORT sits in the first two of the four bytes.
      w.u16(t.value);
      w.u16(0);
    } else {
      w.u32(t.value);
    }
  }
  w.u32(0);
  if (unit != 0) {
    // Hundredths, as cameras store 72/1 or 30000/100.
    w.u32(static_cast<std::uint32_t>(x * 100.0 + 0.5));
    w.u32(100);
    w.u32(static_cast<std::uint32_t>(y * 100.0 + 0.5));
    w.u32(100);
  }
  return std::string("Exif\0\0", 6) + w.bytes;
}

std::string write(const testimages::Pixels& p, const Layout& l) {
  jpeg_compress_struct cinfo{};
  Failure failure;
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = fail;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Declared before setjmp: libjpeg's jump back must not pass them by.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(p.width * p.samples));
  const std::string exif = exifBlock(l.orientation, l.exifUnit, l.exifX, l.exifY, l.exifBigEndian);
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return "";
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = p.samples;
  cinfo.in_color_space = p.samples == 1 ? JCS_GRAYSCALE : p.samples == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (l.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = l.restartRows;
  cinfo.write_JFIF_header = l.densityUnit >= 0 ? TRUE : FALSE;
  if (l.densityUnit >= 0) {
    cinfo.density_unit = static_cast<UINT8>(l.densityUnit);
    cinfo.X_density = static_cast<UINT16>(l.xDensity);
    cinfo.Y_density = static_cast<UINT16>(l.yDensity);
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (l.orientation != 0 || l.exifUnit != 0) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
  }
  for (int r = 0; r < p.height; ++r) {
    for (int i = 0; i < p.width * p.samples; ++i)
      row[static_cast<std::size_t>(i)] = static_cast<JSAMPLE>(p.v[static_cast<std::size_t>(r * p.width * p.samples + i)]);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

testimages::Pixels decode(const std::string& bytes) {
  jpeg_decompress_struct cinfo{};
  Failure failure;
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = fail;
  testimages::Pixels p;
  std::vector<JSAMPLE> row;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  p.width = static_cast<int>(cinfo.output_width);
  p.height = static_cast<int>(cinfo.output_height);
  p.samples = cinfo.output_components;
  row.resize(static_cast<std::size_t>(p.width * p.samples));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    p.v.insert(p.v.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return p;
}

}  // namespace testjpeg
