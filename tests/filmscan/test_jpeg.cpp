/*
 * Writes test pixels as JPEG through scanimage and reads JPEG bytes back with plain libjpeg calls.
 * Decoding installs an error hook that records a gtest failure and jumps back into decode, which
 * then returns an empty image. An encoding error is recorded too, and the caller still gets
 * whatever bytes there are.
 */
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

// pub must be the first member: libjpeg passes on only cinfo->err, and fail casts that pointer to
// Failure to reach jump.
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

}  // namespace

std::string write(const testimages::Pixels& p, const Layout& l) {
  scanimage::Raster r;
  r.width = p.width;
  r.height = p.height;
  r.channels = p.samples;
  r.bits = 8;
  for (const std::uint32_t v : p.v) r.samples.push_back(static_cast<std::uint16_t>(v));
  std::string bytes, error;
  if (!scanimage::encodeJpeg(r, l, bytes, error)) ADD_FAILURE() << error;
  return bytes;
}

testimages::Pixels decode(const std::string& bytes) {
  jpeg_decompress_struct cinfo{};
  Failure failure;
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = fail;
  testimages::Pixels p;
  std::vector<JSAMPLE> row;
  // Set before the first libjpeg call that can fail. p and row are declared above it, so the jump
  // skips no destructor.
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
