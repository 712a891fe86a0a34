// Writes a very large JPEG photo made from a smaller one: the source, scaled bilinearly to a
// quarter of the target's width and height, tiled 4 x 4 with every other tile mirrored so that
// tiles meet without seams. A real photo keeps the texture, edges and colours that the engine's
// stages branch on; a flat or synthetic picture could take shortcuts the photo does not.
//
//   large_photo SOURCE.jpg OUT.jpg [WIDTH HEIGHT]   (default 16384 x 8192)
//
// Built by bench/largest_image_memory.sh, which uses it for the peak-memory run.

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Photo {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Photo read_jpeg(std::FILE* in) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);  // exits on a bad file: fine for a tool
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Photo p{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = p.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(p.width) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return p;
}

// Bilinear sample of the photo at tile coordinates (x, y) of a tile_w x tile_h tile.
void sample(const Photo& p, int x, int y, int tile_w, int tile_h, std::uint8_t* out) {
  const double fx = (x + 0.5) * p.width / tile_w - 0.5;
  const double fy = (y + 0.5) * p.height / tile_h - 0.5;
  const int x0 = fx < 0 ? 0 : static_cast<int>(fx);
  const int y0 = fy < 0 ? 0 : static_cast<int>(fy);
  const int x1 = x0 + 1 < p.width ? x0 + 1 : x0;
  const int y1 = y0 + 1 < p.height ? y0 + 1 : y0;
  const double ax = fx < 0 ? 0 : fx - x0;
  const double ay = fy < 0 ? 0 : fy - y0;
  auto at = [&](int px, int py, int c) {
    return static_cast<double>(p.rgb[(static_cast<std::size_t>(py) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(px)) * 3 + static_cast<std::size_t>(c)]);
  };
  for (int c = 0; c < 3; ++c) {
    const double top = at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax;
    const double bottom = at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax;
    out[c] = static_cast<std::uint8_t>(top * (1 - ay) + bottom * ay + 0.5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s SOURCE.jpg OUT.jpg [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const int width = argc == 5 ? std::atoi(argv[3]) : 16384;
  const int height = argc == 5 ? std::atoi(argv[4]) : 8192;
  if (width < 4 || height < 4) {
    std::fprintf(stderr, "the size must be at least 4 x 4\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  const Photo photo = read_jpeg(in);
  std::fclose(in);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  const int tile_w = width / 4, tile_h = height / 4;
  // One scaled tile, mirrored on the fly: every output row is made from a row of it.
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_w) * static_cast<std::size_t>(tile_h) * 3);
  for (int y = 0; y < tile_h; ++y)
    for (int x = 0; x < tile_w; ++x)
      sample(photo, x, y, tile_w, tile_h, &tile[(static_cast<std::size_t>(y) * static_cast<std::size_t>(tile_w) + static_cast<std::size_t>(x)) * 3]);

  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const int ty = std::min(y / tile_h, 3) % 2 == 0 ? y % tile_h : tile_h - 1 - y % tile_h;
    for (int x = 0; x < width; ++x) {
      const int tx = std::min(x / tile_w, 3) % 2 == 0 ? x % tile_w : tile_w - 1 - x % tile_w;
      const std::uint8_t* s = &tile[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(tile_w) + static_cast<std::size_t>(tx)) * 3];
      std::uint8_t* d = &row[static_cast<std::size_t>(x) * 3];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
  return 0;
}
