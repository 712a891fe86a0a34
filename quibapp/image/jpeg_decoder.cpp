// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so its calls live in
// read_jpeg_pixels, which holds no C++ objects; everything it fills is owned by the caller.

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>

#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_decoders.h"

namespace quib {
namespace {

// Real progressive files have a dozen scans; crafted ones with thousands of tiny scans make the
// decoder redo its whole-image work for each.
constexpr int kMaxJpegScans = 500;

struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  ImageBytes input;
  RgbaImage* image;      // owned by the caller
  std::string* failure;  // owned by the caller; set when our own checks refuse the image
  const ImageSizeListener* on_size;
  bool created;
};

JpegJob* job_of(j_common_ptr cinfo) {
  return static_cast<JpegJob*>(cinfo->client_data);
}

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
  JpegJob* job = job_of(cinfo);
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
    // libjpeg asks for a temporary file when its working memory would pass max_memory_to_use.
    std::snprintf(job->message, sizeof job->message, "the image needs more than the 512 MiB memory limit");
  } else {
    (*cinfo->err->format_message)(cinfo, job->message);
  }
  std::longjmp(job->jump, 1);
}

// Corrupt-data warnings are recoverable and ignored; running out of data is not: libjpeg would
// fill the rest of the image with grey and call it a success. A scan cut short by a marker is the same
// truncation seen from inside the file (and a few bytes could otherwise make it decode gigapixels of
// filler).
void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
    on_jpeg_error(cinfo);
  }
}

void on_jpeg_output(j_common_ptr) {}

void on_jpeg_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxJpegScans) {
    JpegJob* job = job_of(cinfo);
    std::snprintf(job->message, sizeof job->message, "more than %d progressive scans", kMaxJpegScans);
    std::longjmp(job->jump, 1);
  }
}

// Runs outside the setjmp frame so that its Result is destroyed before libjpeg can longjmp again.
// libjpeg writes every row (a file that ends early is an error), so the buffer is not cleared first.
bool allocate_output(JpegJob* job, JDIMENSION width, JDIMENSION height) {
  auto image = allocate_rgba_image(width, height, *job->on_size, PixelFill::Overwritten);
  if (!image) {
    *job->failure = image.error();
    return false;
  }
  *job->image = std::move(image).value();
  // libjpeg's whole-image buffers (the coefficients of a progressive file) get what the pixel buffer
  // leaves of the limit; at least one byte, as 0 would mean no limit at all.
  const std::size_t left = kImageAllocationLimit - job->image->rgba.size();
  job->cinfo.mem->max_memory_to_use = static_cast<long>(left > 0 ? left : 1);
  return true;
}

// Adobe CMYK files store the inks inverted; plain ones store them as they are.
void cmyk_to_rgba(JSAMPROW row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    JSAMPLE* p = row + std::size_t{x} * 4;
    unsigned k = inverted ? p[3] : 255u - p[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? p[c] : 255u - p[c];
      p[c] = static_cast<JSAMPLE>((ink * k + 127) / 255);
    }
    p[3] = 255;
  }
}

bool read_jpeg_pixels(JpegJob* job) {
  if (setjmp(job->jump)) return false;

  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->client_data = job;
  cinfo->err = jpeg_std_error(&job->error);
  job->error.error_exit = on_jpeg_error;
  job->error.emit_message = on_jpeg_message;
  job->error.output_message = on_jpeg_output;
  jpeg_create_decompress(cinfo);
  job->created = true;
  job->progress.progress_monitor = on_jpeg_progress;
  cinfo->progress = &job->progress;
  cinfo->mem->max_memory_to_use = static_cast<long>(kImageAllocationLimit);

  jpeg_mem_src(cinfo, job->input.data(), static_cast<unsigned long>(job->input.size()));
  jpeg_read_header(cinfo, TRUE);

  bool cmyk = false;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr: cinfo->out_color_space = JCS_EXT_RGBA; break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      std::snprintf(job->message, sizeof job->message, "unsupported colour space with %d components",
                    cinfo->num_components);
      return false;
  }
  if (!allocate_output(job, cinfo->image_width, cinfo->image_height)) return false;

  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != job->image->width || cinfo->output_height != job->image->height ||
      cinfo->output_components != 4) {
    std::snprintf(job->message, sizeof job->message, "unexpected output layout");
    return false;
  }
  const std::size_t stride = std::size_t{cinfo->output_width} * 4;
  JSAMPLE* pixels = job->image->rgba.data();
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW rows[16];
    const JDIMENSION first = cinfo->output_scanline;
    JDIMENSION count = cinfo->output_height - first;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * stride;
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
    if (cmyk) {
      for (JDIMENSION i = 0; i < got; ++i)
        cmyk_to_rgba(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
    }
  }
  // Markers after the last scan carry nothing we use, so jpeg_finish_decompress is not needed.
  return true;
}

}  // namespace

Result<RgbaImage> decode_jpeg(ImageBytes data, const ImageSizeListener& on_size) {
  RgbaImage image;
  std::string failure;
  JpegJob job{};
  job.input = data;
  job.image = &image;
  job.failure = &failure;
  job.on_size = &on_size;
  const bool ok = read_jpeg_pixels(&job);
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (ok) return Result<RgbaImage>::ok(std::move(image));
  if (!failure.empty()) return Result<RgbaImage>::fail(failure);
  return Result<RgbaImage>::fail(std::string("JPEG: ") + job.message);
}

}  // namespace quib
