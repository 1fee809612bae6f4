// JPEG through libjpeg: grey and colour (YCbCr or RGB), baseline,
// progressive and with restart markers; the pixel size from the JFIF
// density or the EXIF resolution, the orientation from EXIF.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "frame.h"
#include "image.h"

namespace filmscan {
namespace {

// libjpeg's default error handler ends the process; this one jumps back to
// readWith. Its warnings all tell of damaged data (a file cut short, bytes
// where a marker belongs, a bad Huffman code), after which libjpeg goes on
// with grey or stale blocks: a scan read that way would be measured as
// film, so a warning fails the read like an error.
struct Errors {
  jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  int code = 0;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  Errors* e = reinterpret_cast<Errors*>(cinfo->err);
  e->code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  // Level 0 and above are traces. A newer JFIF revision is no damage.
  if (level < 0 && cinfo->err->msg_code != JWRN_JFIF_MAJOR) onError(cinfo);
}

// Reads through the caller's stream, so that a read error is told apart
// from the end of the file (libjpeg's own stdio source takes both for an
// end).
struct Source {
  jpeg_source_mgr pub;  // first: libjpeg hands back a pointer to it
  FILE* file = nullptr;
  bool failed = false;
  JOCTET buffer[4096];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  Source* s = reinterpret_cast<Source*>(cinfo->src);
  const std::size_t got = std::fread(s->buffer, 1, sizeof s->buffer, s->file);
  if (got == 0) {
    if (std::ferror(s->file) != 0) {
      s->failed = true;
      ERREXIT(cinfo, JERR_FILE_READ);
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);  // ends the read (onMessage)
    // Not reached; what libjpeg's own source gives at an end.
    s->buffer[0] = 0xff;
    s->buffer[1] = JPEG_EOI;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = got;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    fillInput(cinfo);
  }
  if (count > 0) {
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

void termSource(j_decompress_ptr) {}

// What the EXIF block (APP1 "Exif\0\0", a little TIFF of its own) says in
// its first directory; the fields keep their defaults where it says
// nothing or holds a value out of its bounds.
struct Exif {
  int orientation = 1;
  Resolution resolution;
};

class ExifReader {
 public:
  ExifReader(const JOCTET* data, std::size_t size) : p_(data), n_(size) {}

  bool u16(std::size_t at, unsigned& v) const {
    if (at > n_ || n_ - at < 2) return false;
    const unsigned a = p_[at], b = p_[at + 1];
    v = little_ ? (b << 8 | a) : (a << 8 | b);
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& v) const {
    unsigned a = 0, b = 0;
    if (!u16(at, a) || !u16(at + 2, b)) return false;
    v = little_ ? (std::uint32_t{b} << 16 | a) : (std::uint32_t{a} << 16 | b);
    return true;
  }
  // A RATIONAL entry's value, from the offset its entry holds.
  bool rational(std::size_t entry, double& v) const {
    std::uint32_t at = 0, num = 0, den = 0;
    if (!u32(entry + 8, at) || !u32(at, num) || !u32(std::size_t{at} + 4, den) || den == 0) return false;
    v = static_cast<double>(num) / den;
    return true;
  }

  Exif read() {
    Exif e;
    if (n_ < 14 || std::memcmp(p_, "Exif\0\0", 6) != 0) return e;
    p_ += 6;
    n_ -= 6;
    if (p_[0] == 'I' && p_[1] == 'I') little_ = true;
    else if (p_[0] != 'M' || p_[1] != 'M') return e;
    unsigned magic = 0, count = 0;
    std::uint32_t first = 0;
    if (!u16(2, magic) || magic != 42 || !u32(4, first) || !u16(first, count)) return e;
    double x = 0.0, y = 0.0;
    bool haveX = false, haveY = false;
    unsigned unit = 2;  // inches where the tag is missing
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t entry = std::size_t{first} + 2 + 12 * std::size_t{i};
      unsigned tag = 0, type = 0, value = 0;
      if (!u16(entry, tag) || !u16(entry + 2, type)) break;
      if (tag == 0x0112 && type == 3 && u16(entry + 8, value)) e.orientation = static_cast<int>(value);
      else if (tag == 0x011a && type == 5) haveX = rational(entry, x);
      else if (tag == 0x011b && type == 5) haveY = rational(entry, y);
      else if (tag == 0x0128 && type == 3 && u16(entry + 8, value)) unit = value;
    }
    if (haveX && haveY && (unit == 2 || unit == 3)) {
      e.resolution.unit = unit == 2 ? Resolution::inch : Resolution::centimetre;
      e.resolution.x = x;
      e.resolution.y = y;
    }
    return e;
  }

 private:
  const JOCTET* p_;
  std::size_t n_;
  bool little_ = false;
};

Exif exifOf(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      const Exif e = ExifReader(m->data, m->data_length).read();
      if (e.orientation != 1 || e.resolution.unit != Resolution::none) return e;
    }
  return {};
}

// The JFIF density where it gives a unit, else the EXIF resolution.
Resolution resolutionOf(j_decompress_ptr cinfo, const Exif& exif) {
  Resolution r;
  if (cinfo->saw_JFIF_marker && (cinfo->density_unit == 1 || cinfo->density_unit == 2)) {
    r.unit = cinfo->density_unit == 1 ? Resolution::inch : Resolution::centimetre;
    r.x = cinfo->X_density;
    r.y = cinfo->Y_density;
    return r;
  }
  return exif.resolution;
}

// Everything the reading changes lives here, outside the frame that calls
// setjmp, so that it is well defined after libjpeg jumps back.
struct JpegRun {
  jpeg_decompress_struct cinfo;
  Errors errors;
  Source source;
  Status status = ok;
  std::vector<JSAMPLE> row;
  std::vector<std::uint16_t> decoded;
};

Status noMemory(const char* name, unsigned width, unsigned height) {
  std::printf("Not enough memory to decode image %s of %u x %u pixels: save it as baseline "
              "(not progressive) JPEG or crop it in the scanner\n",
              name, width, height);
  return imageTooLarge;
}

Status notRead(const char* name, const char* what) {
  std::printf("Image %s is %s, which is not read: save the scan as grey or RGB (colour) JPEG, "
              "TIFF or PNG\n",
              name, what);
  return unreadableImage;
}

// The libjpeg part; returns with run.status set, or jumps back on an error.
void decode(JpegRun& run, const char* name, Channel channel, Image& image) {
  j_decompress_ptr cinfo = &run.cinfo;
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(cinfo, TRUE);
  image.format = "JPEG";
  image.bits = cinfo->data_precision;
  const Exif exif = exifOf(cinfo);
  image.orientation = exif.orientation;
  image.resolution = resolutionOf(cinfo, exif);
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      image.kind = "grey";
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_YCbCr:
      image.kind = "RGB (YCbCr)";
      cinfo->out_color_space = JCS_RGB;
      break;
    case JCS_RGB:
      image.kind = "RGB";
      cinfo->out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      run.status = notRead(name, "CMYK");
      return;
    default:
      run.status = notRead(name, "of a colour kind other than grey or RGB");
      return;
  }
  run.status = checkSize(cinfo->image_width, cinfo->image_height, name);
  if (run.status != ok) return;
  image.width = static_cast<int>(cinfo->image_width);
  image.height = static_cast<int>(cinfo->image_height);
  jpeg_start_decompress(cinfo);
  const RowLayout layout{cinfo->output_components, cinfo->output_components == 3, 8};
  image.colour = layout.colour;
  const std::size_t samples = std::size_t{cinfo->output_width} * static_cast<std::size_t>(layout.samples);
  try {
    run.row.resize(samples);
    run.decoded.resize(samples);
  } catch (const std::bad_alloc&) {
    run.status = noMemory(name, cinfo->image_width, cinfo->image_height);
    return;
  }
  run.status = allocatePixels(image, name);
  if (run.status != ok) return;
  for (JDIMENSION r = 0; r < cinfo->output_height; ++r) {
    JSAMPROW rows[1] = {run.row.data()};
    // Our source never suspends, so every call gives its row.
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    for (std::size_t i = 0; i < samples; ++i) run.decoded[i] = run.row[i];
    image.range.add(convertRow(layout, run.decoded.data(), image.width, channel,
                               image.value.data() + std::size_t{r} * static_cast<std::size_t>(image.width)));
  }
  // Reads on to the end of the image, where a file cut behind the last
  // scan (or a progressive file's later scans) is found out.
  jpeg_finish_decompress(cinfo);
}

// The frame that calls setjmp; `run` belongs to the caller.
void readWith(FILE* in, const char* name, Channel channel, Image& image, JpegRun& run) {
  run.cinfo.err = jpeg_std_error(&run.errors.pub);
  run.errors.pub.error_exit = onError;
  run.errors.pub.emit_message = onMessage;
  if (setjmp(run.errors.jump) != 0) {
    const unsigned width = run.cinfo.image_width, height = run.cinfo.image_height;
    jpeg_destroy_decompress(&run.cinfo);
    if (run.errors.code == JERR_IMAGE_TOO_BIG || run.errors.code == JERR_EMPTY_IMAGE) {
      // libjpeg's own limit lies above ours, and a side of 0 is one it
      // refuses too: the same lines as any image of such a size.
      run.status = checkSize(width, height, name);
    } else if (run.errors.code == JERR_OUT_OF_MEMORY) {
      run.status = noMemory(name, width, height);
    } else {
      std::printf("Image %s cannot be read, libjpeg reports: %s; save the scan again and check "
                  "that the file is complete\n",
                  name, run.errors.message);
      run.status = unreadableImage;
    }
    if (run.status == ok) run.status = unreadableImage;
    return;
  }
  jpeg_create_decompress(&run.cinfo);
  run.source.file = in;
  run.source.pub.init_source = initSource;
  run.source.pub.fill_input_buffer = fillInput;
  run.source.pub.skip_input_data = skipInput;
  run.source.pub.resync_to_restart = jpeg_resync_to_restart;
  run.source.pub.term_source = termSource;
  run.source.pub.bytes_in_buffer = 0;
  run.source.pub.next_input_byte = nullptr;
  run.cinfo.src = &run.source.pub;
  decode(run, name, channel, image);
  jpeg_destroy_decompress(&run.cinfo);
}

}  // namespace

Status readJpeg(FILE* in, const char* name, Channel channel, Image& image) {
  JpegRun run{};
  readWith(in, name, channel, image, run);
  if (run.source.failed) return static_cast<Status>(frame::failReading(name));
  return run.status;
}

}  // namespace filmscan
