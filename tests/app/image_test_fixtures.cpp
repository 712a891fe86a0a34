/*
 * Makes test images in memory and puts them on disk for the decoder tests. ScratchDir gives each
 * test its own temp folder, and smooth_image produces deterministic photo-like pixels. The PNG,
 * JPEG, GIF and WebP encoders drive the reference libraries through in-memory output callbacks or
 * buffers, and they throw std::runtime_error when a library fails instead of returning a status.
 * encode_animated_webp assembles RIFF chunks by hand around frames that come from encode_webp.
 * difference compares two equally sized images byte by byte.
 */
#include "image_test_fixtures.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quib::test {

// The folder name joins the process id with a counter shared by every ScratchDir in the process.
// This keeps folders distinct across parallel test processes and within one test, and remove_all
// clears anything an earlier process left under the same name.
ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("quib_image_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  const auto file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open and a failed write both raise, with
  // the path in the message.
  if (!out) throw std::runtime_error("cannot write test file " + file.string());
  return file;
}

RgbaImage smooth_image(std::uint32_t width, std::uint32_t height, bool with_alpha, std::uint32_t seed) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(image.byte_count());
  // The noise makes one draw per pixel in row-major order, so the same seed and size always give
  // an identical image.
  Lcg noise(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * width + x) * 4];
      const float fx = static_cast<float>(x) / static_cast<float>(width);
      const float fy = static_cast<float>(y) / static_cast<float>(height);
      // noise%7 - 3 lies in -3..3, and the clamps keep each channel within 0..255 once it is
      // added.
      const int jitter = static_cast<int>(noise.next() % 7) - 3;
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(40 + 180 * fx) + jitter, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(200 - 150 * fy) + jitter, 0, 255));
      p[2] = static_cast<std::uint8_t>(
          std::clamp(static_cast<int>(128 + 100 * std::sin(6.0f * fx + 3.0f * fy)) + jitter, 0, 255));
      // Alpha ramps across each row from 0 at x=0 to 255 at the last column. A one-pixel-wide
      // image uses divisor 1 and gets alpha 0.
      p[3] = with_alpha ? static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1)) : 255;
    }
  }
  return image;
}

// ---- PNG ----------------------------------------------------------------------------------------

namespace {

// This is the libpng write callback. The io pointer is the Bytes given to png_set_write_fn, and
// each block libpng emits is appended to it.
void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Output goes to memory, so flushing has nothing to do.
void png_flush(png_structp) {}

// libpng unwinds by longjmp, so this frame holds plain data only; the output belongs to the caller.
bool write_png_frame(png_structp png, png_infop info, const PngSpec* png_layout, Bytes* out, png_bytepp rows) {
  // libpng reports errors by longjmp back to this point, which makes setjmp return nonzero. The
  // function then returns false, and the caller still destroys the structs.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, png_append, png_flush);
  png_set_IHDR(png, info, png_layout->width, png_layout->height, png_layout->bit_depth, png_layout->color_type,
               png_layout->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!png_layout->palette.empty()) {
    png_color colors[256];
    // Each palette colour takes three bytes; a trailing partial triple is dropped.
    const int count = static_cast<int>(png_layout->palette.size() / 3);
    for (int i = 0; i < count; ++i) {
      colors[i] = {png_layout->palette[i * 3], png_layout->palette[i * 3 + 1], png_layout->palette[i * 3 + 2]};
    }
    png_set_PLTE(png, info, colors, count);
  }
  if (!png_layout->trns.empty()) {
    const auto& t = png_layout->trns;
    auto u16 = [&](std::size_t i) { return static_cast<png_uint_16>((t[i] << 8) | t[i + 1]); };
    // For palette images the tRNS bytes are one alpha per palette index and are passed on as they
    // are.
    if (png_layout->color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, t.data(), static_cast<int>(t.size()), nullptr);
    } else {
      // For grey and RGB the key is rebuilt from big-endian byte pairs: grey uses bytes 0-1, and
      // RGB uses 0-1, 2-3 and 4-5. For example, bytes 01 2C give 300.
      png_color_16 color{};
      if (png_layout->color_type == PNG_COLOR_TYPE_GRAY) {
        color.gray = u16(0);
      } else {
        color.red = u16(0);
        color.green = u16(2);
        color.blue = u16(4);
      }
      png_set_tRNS(png, info, nullptr, 0, &color);
    }
  }
  // The rows are already packed at the file's depth, so the identity transform writes them
  // unchanged. png_write_png also produces the Adam7 passes when the header asks for interlacing.
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

Bytes encode_png(const PngSpec& png_layout) {
  Bytes out;
  std::vector<png_bytep> rows;
  // libpng takes non-const row pointers, hence the const_cast. The pointers stay valid because
  // png_layout outlives the write.
  for (const Bytes& row : png_layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = write_png_frame(png, info, &png_layout, &out, rows.data());
  // The structs are destroyed on both paths, after write_png_frame has returned, so no longjmp
  // ever lands in this frame.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not write the test image");
  return out;
}

// ---- JPEG ---------------------------------------------------------------------------------------

namespace {

// The test images are always valid, so libjpeg's default handler (which exits) is never reached.
struct JpegWriter {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;

  JpegWriter() {
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest lets libjpeg allocate and grow buffer, updating buffer and size as it writes.
    // The destructor releases that memory with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
  }
  ~JpegWriter() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  void write_rows(const Bytes& samples, std::size_t stride) {
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so rows are handed over one at a time from the
    // top. stride is the byte length of one row.
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
  }
  // The copy is only complete after jpeg_finish_compress, which ends the stream and sets size.
  Bytes bytes() const { return Bytes(buffer, buffer + size); }
};

}  // namespace

Bytes encode_jpeg(const RgbaImage& image, JpegKind kind, int quality) {
  JpegWriter w;
  w.cinfo.image_width = image.width;
  w.cinfo.image_height = image.height;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  Bytes samples;
  int components = 3;
  // Grey keeps the red byte of each pixel and RGB drops alpha. AdobeCmyk passes all four bytes of
  // each pixel on as they are.
  if (kind == JpegKind::Gray) {
    components = 1;
    w.cinfo.in_color_space = JCS_GRAYSCALE;
    for (std::size_t i = 0; i < pixels; ++i) samples.push_back(image.rgba[i * 4]);
  } else if (kind == JpegKind::AdobeCmyk) {
    components = 4;
    w.cinfo.in_color_space = JCS_CMYK;
    samples.assign(image.rgba.begin(), image.rgba.end());
  } else {
    w.cinfo.in_color_space = JCS_RGB;
    for (std::size_t i = 0; i < pixels; ++i) {
      samples.insert(samples.end(), &image.rgba[i * 4], &image.rgba[i * 4] + 3);
    }
  }
  // Colour space and component count must be set before jpeg_set_defaults, which chooses its
  // defaults from them. Quality and progression come afterwards because the defaults would
  // overwrite them.
  w.cinfo.input_components = components;
  jpeg_set_defaults(&w.cinfo);
  jpeg_set_quality(&w.cinfo, quality, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&w.cinfo);
  w.write_rows(samples, std::size_t{image.width} * components);
  return w.bytes();
}

Bytes encode_jpeg_with_scans(std::uint32_t width, std::uint32_t height, int scans) {
  // Every coefficient band sent at the coarsest approximation and then refined bit by bit: the
  // longest script libjpeg accepts. Any prefix that keeps the first (DC) scan is valid too.
  constexpr int kMaxAl = 10;
  // There are 64 single-coefficient bands of the one grey component, each with 11 scans, giving
  // 704 entries.
  std::vector<jpeg_scan_info> script;
  for (int band = 0; band < 64; ++band) {
    for (int ah = 0; ah <= kMaxAl; ++ah) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = 1;
      scan.component_index[0] = 0;
      scan.Ss = band;
      scan.Se = band;
      // A band's first scan has Ah 0 and Al 10. Each later scan has Ah equal to the previous Al
      // and Al one lower: (10,9), (9,8) and so on to (1,0), so the last scan reaches full
      // precision.
      scan.Ah = ah == 0 ? 0 : kMaxAl - ah + 1;
      scan.Al = kMaxAl - ah;
      script.push_back(scan);
    }
  }
  // A count of 0, or more than 704, throws.
  if (scans < 1 || scans > static_cast<int>(script.size()))
    throw std::runtime_error("scan count out of range");
  // Truncating keeps the leading scans, which always include band 0's first scan.
  script.resize(static_cast<std::size_t>(scans));

  JpegWriter w;
  w.cinfo.image_width = width;
  w.cinfo.image_height = height;
  w.cinfo.input_components = 1;
  w.cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&w.cinfo);
  // scan_info is set after jpeg_set_defaults, which would otherwise reset it. The script vector is
  // a local, so it lives through write_rows.
  w.cinfo.scan_info = script.data();
  w.cinfo.num_scans = scans;
  Bytes samples(std::size_t{width} * height);
  // i*7 wraps modulo 256, giving a repeating grey pattern.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  w.write_rows(samples, width);
  return w.bytes();
}

// ---- GIF ----------------------------------------------------------------------------------------

namespace {

// This is the giflib output callback. UserData is the pointer handed to EGifOpen, and returning
// length reports every byte as written.
int gif_append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct GifMap {
  ColorMapObject* map = nullptr;
  explicit GifMap(const Bytes& rgb) {
    // An empty palette leaves map null, which the giflib descriptor calls take as "no colour
    // table".
    if (rgb.empty()) return;
    const int count = static_cast<int>(rgb.size() / 3);
    map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i) map->Colors[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  }
  // The map is freed when the wrapper leaves scope, including when gif_check throws.
  ~GifMap() { GifFreeMapObject(map); }
};

void gif_check(int status, const char* what) {
  if (status == GIF_ERROR) throw std::runtime_error(std::string("giflib could not write ") + what);
}

}  // namespace

Bytes encode_gif(int screen_width, int screen_height, const Bytes& global_palette,
                 const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_append, &error);
  if (!gif) throw std::runtime_error("giflib could not start a file");
  // The GIF89a version is needed for the graphics control extension written before each frame.
  EGifSetGifVersion(gif, true);
  {
    GifMap global(global_palette);
    // Colour resolution 8, background index 0.
    gif_check(EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, global.map), "the screen");
    for (const GifFrame& frame : frames) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      // The delay is counted in hundredths of a second, so each frame lasts 10 of them.
      gcb.DelayTime = 10;
      // A negative transparent_index means the frame has no transparent colour.
      gcb.TransparentColor = frame.transparent_index >= 0 ? frame.transparent_index : NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      // EGifGCBToExtension fills the four-byte extension body and returns its length.
      const auto ext_size = EGifGCBToExtension(&gcb, ext);
      gif_check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(ext_size), ext), "a GCB");
      GifMap local(frame.local_palette);
      gif_check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                 local.map),
                "a frame");
      std::vector<int> order;
      if (frame.interlaced) {
        // GIF interlacing stores rows in four passes: every 8th row from 0, every 8th from 4,
        // every 4th from 2, then every 2nd from 1. EGifPutLine takes lines in stored order, so
        // this loop builds that order; for example, height 5 gives 0, 4, 2, 1, 3.
        for (int pass = 0; pass < 4; ++pass) {
          const int start[4] = {0, 4, 2, 1};
          const int step[4] = {8, 8, 4, 2};
          for (int y = start[pass]; y < frame.height; y += step[pass]) order.push_back(y);
        }
      } else {
        for (int y = 0; y < frame.height; ++y) order.push_back(y);
      }
      for (const int y : order) {
        // indices is row-major, so row y spans [y*width, (y+1)*width).
        std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                       frame.indices.begin() + (y + 1) * frame.width);
        gif_check(EGifPutLine(gif, line.data(), frame.width), "a line");
      }
    }
  }
  // The block above has ended by this point, so the palette wrappers are already released. Closing
  // writes the trailer into out.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("giflib could not finish the file");
  return out;
}

// ---- WebP ---------------------------------------------------------------------------------------

Bytes encode_webp(const RgbaImage& image, bool lossless, float quality) {
  WebPConfig config;
  WebPPicture picture;
  // Both init functions check the library version and return false on a mismatch.
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
    throw std::runtime_error("libwebp version mismatch");
  config.lossless = lossless ? 1 : 0;
  config.quality = quality;
  config.exact = 1;  // keep the colour of fully transparent pixels, so lossless means byte-exact
  // With use_argb set, the imported pixels stay ARGB instead of being converted to YUV at import.
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // The encoder hands its output to the memory writer through the picture's writer callback.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // The import stride is width*4 bytes. The && skips encoding when the import failed.
  const bool ok = WebPPictureImportRGBA(&picture, image.rgba.data(), static_cast<int>(image.width * 4)) &&
                  WebPEncode(&config, &picture);
  // The bytes are copied before the writer is cleared, because clearing releases writer.mem.
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("libwebp could not encode the test image");
  return out;
}

namespace {

// Values are written little-endian, low byte first, as RIFF and WebP headers use; put24(b, 100)
// appends 64 00 00.
void put24(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A RIFF chunk is the fourcc, then the unpadded payload size little-endian, then the payload, plus
// one zero pad byte when the size is odd. A 5-byte payload therefore takes 14 bytes.
void put_chunk(Bytes& b, const char* fourcc, const Bytes& payload) {
  b.insert(b.end(), fourcc, fourcc + 4);
  put32(b, static_cast<std::uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() % 2) b.push_back(0);
}

}  // namespace

Bytes encode_animated_webp(std::uint32_t canvas_width, std::uint32_t canvas_height,
                           const std::vector<WebpFrame>& frames) {
  Bytes body{'W', 'E', 'B', 'P'};
  Bytes vp8x{0x12, 0, 0, 0};  // animation and alpha flags, reserved bytes
  // Canvas sizes are stored minus one in 24 bits, so a width of 12 is written as 11.
  put24(vp8x, canvas_width - 1);
  put24(vp8x, canvas_height - 1);
  put_chunk(body, "VP8X", vp8x);
  put_chunk(body, "ANIM", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0});  // white background (unused), loop forever
  for (const WebpFrame& f : frames) {
    // ANMF stores offsets halved, so odd offsets cannot be expressed; a left of 4 is written as 2.
    if (f.left % 2 || f.top % 2) throw std::runtime_error("animated WebP offsets must be even");
    Bytes anmf;
    put24(anmf, f.left / 2);
    put24(anmf, f.top / 2);
    // Frame sizes are stored minus one, like the canvas.
    put24(anmf, f.image.width - 1);
    put24(anmf, f.image.height - 1);
    put24(anmf, 100);                       // duration in ms
    anmf.push_back(f.blend ? 0x00 : 0x02);  // blend bit set = do not blend; no disposal
    // Each frame is first encoded as a lossless still image.
    const Bytes still = encode_webp(f.image, true);
    anmf.insert(anmf.end(), still.begin() + 12, still.end());  // the VP8L chunk after the RIFF header
    put_chunk(body, "ANMF", anmf);
  }
  Bytes file{'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after itself, including the "WEBP" tag.
  put32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Byte counts that differ throw. Otherwise every byte is compared, alpha included: {10,20} against
// {13,20} gives a max of 3 and a mean of 1.5.
ImageDifference difference(const RgbaImage& a, const RgbaImage& b) {
  ImageDifference d;
  if (a.rgba.size() != b.rgba.size()) throw std::runtime_error("images differ in size");
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    const int diff = std::abs(int{a.rgba[i]} - int{b.rgba[i]});
    d.max = std::max(d.max, diff);
    sum += diff;
  }
  // An empty pair gives a mean of 0 rather than dividing by zero.
  d.mean = a.rgba.empty() ? 0.0 : sum / static_cast<double>(a.rgba.size());
  return d;
}

}  // namespace quib::test
