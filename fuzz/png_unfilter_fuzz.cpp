// The PNG row filters undone by the reader (whole rows, in place, in pieces; then the row pass
// that unfilters and expands a whole image on one or two threads, in separate buffers and in the
// reader's shared buffer) against the byte-by-byte definition.
// Input layout: bytes per pixel (1..8), pixels of the single row (2 bytes, 1..600), filter type (any
// byte), four piece-length bytes; then the image's width (2 bytes, 1..1100), height (1..12) and
// colour type; then the bytes rows are made from (repeated as needed), first the single row and the
// row above it, then the image's rows, each led by its filter byte (taken modulo 5).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/differential.h"
#include "quibapp/image/png_chunks.h"
#include "quibapp/image/png_filters.h"
#include "quibapp/image/png_filters_plain.h"
#include "quibapp/image/png_row_expander.h"
#include "quibapp/image/png_row_pass.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> COLOR_TYPES = {quib::kPngGray, quib::kPngGrayAlpha, quib::kPngRgb,
                                                     quib::kPngRgba};

void require_same_bytes(const Bytes& fast, const Bytes& plain, const std::string& what) {
  const auto diff = std::mismatch(fast.begin(), fast.end(), plain.begin(), plain.end());
  if (diff.first != fast.end() || diff.second != plain.end()) {
    const auto at = static_cast<std::size_t>(diff.first - fast.begin());
    quib::fuzz::fail(what + ": byte " + std::to_string(at) + " of " + std::to_string(plain.size()) + " is " +
                     (diff.first != fast.end() ? std::to_string(*diff.first) : std::string("missing")) +
                     ", the plain form gives " +
                     (diff.second != plain.end() ? std::to_string(*diff.second) : std::string("nothing")));
  }
}

struct RowCase {
  int pixel_bytes = 1;
  std::size_t pixels = 1;
  std::uint8_t filter = 0;
  std::array<std::size_t, 4> pieces{};  // piece lengths in pixels, used in turn
};

RowCase read_row_case(quib::fuzz::Input& in) {
  RowCase c;
  c.pixel_bytes = in.in_range(1, 8);
  c.pixels = static_cast<std::size_t>(in.in_range(1, 600));
  c.filter = in.byte();
  for (std::size_t& p : c.pieces) p = 1 + in.byte() % 40;
  return c;
}

quib::PngLayout read_image_layout(quib::fuzz::Input& in) {
  quib::PngLayout layout;
  const auto width = static_cast<std::uint32_t>(in.in_range(1, 1100));
  const auto height = static_cast<std::uint32_t>(in.in_range(1, 12));
  layout.header = quib::PngHeader{width, height, 8, COLOR_TYPES[in.byte() % COLOR_TYPES.size()], false};
  return layout;
}

// One row undone whole, in place and in pieces of fuzzed lengths.
void check_single_row(const RowCase& c, const quib::fuzz::Tiles& tiles, std::size_t& next) {
  const auto [pixel_bytes, pixels, filter, pieces] = c;
  const std::size_t row_bytes = pixels * static_cast<std::size_t>(pixel_bytes);
  Bytes row(row_bytes), prior(row_bytes);
  for (std::uint8_t& b : row) b = tiles.byte(next++);
  for (std::uint8_t& b : prior) b = tiles.byte(next++);
  const std::string what = "filter " + std::to_string(filter) + ", " + std::to_string(pixel_bytes) + " bytes x " +
                           std::to_string(pixels);

  Bytes out(row_bytes, 0xEE);
  const bool known = quib::unfilter_png_row(filter, row.data(), out.data(), prior.data(), row_bytes, pixel_bytes);
  if (known != (filter <= 4)) {
    quib::fuzz::fail("unfilter_png_row " + what + ": " + (known ? "accepts" : "refuses") + " the filter type");
  }
  if (!known) return;
  const Bytes plain = quib::plain::unfilter_png_row(filter, row, prior, pixel_bytes);
  require_same_bytes(out, plain, "unfilter_png_row " + what);

  Bytes in_place = row;
  quib::unfilter_png_row(filter, in_place.data(), in_place.data(), prior.data(), row_bytes, pixel_bytes);
  require_same_bytes(in_place, plain, "unfilter_png_row in place, " + what);

  // Pieces of whole pixels, each taking its left pixel from the piece before.
  Bytes pieced(row_bytes, 0xEE);
  std::size_t k = 0;
  for (std::size_t begin = 0; begin < row_bytes; ++k) {
    const std::size_t end =
        std::min(row_bytes, begin + pieces[k % pieces.size()] * static_cast<std::size_t>(pixel_bytes));
    quib::unfilter_png_span(filter, row.data(), pieced.data(), prior.data(), begin, end, pixel_bytes);
    begin = end;
  }
  require_same_bytes(pieced, plain, "unfilter_png_span in pieces, " + what);
}

// A whole image through the row pass, on one and on two threads.
void check_row_pass(const quib::PngLayout& layout, const quib::fuzz::Tiles& tiles, std::size_t next) {
  const quib::PngHeader& header = layout.header;
  const int pixel_bytes = header.channels();
  const auto row_bytes = static_cast<std::size_t>(header.row_bytes());
  const quib::RowExpander expander(layout);

  Bytes filtered, expected;
  Bytes prior(row_bytes, 0);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    const auto filter = static_cast<std::uint8_t>(tiles.byte(next++) % 5);
    Bytes row(row_bytes);
    for (std::uint8_t& b : row) b = tiles.byte(next++);
    filtered.push_back(filter);
    filtered.insert(filtered.end(), row.begin(), row.end());
    prior = quib::plain::unfilter_png_row(filter, row, prior, pixel_bytes);
    Bytes rgba(std::size_t{header.width} * 4);
    expander.expand(prior.data(), rgba.data(), header.width);
    expected.insert(expected.end(), rgba.begin(), rgba.end());
  }

  const std::string what = std::to_string(header.width) + "x" + std::to_string(header.height) + ", colour type " +
                           std::to_string(header.color_type);
  for (int threads : {1, 2}) {
    const std::string run = what + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    const quib::PngRows rows{filtered.data(), row_bytes, pixel_bytes, header.width, header.height};
    Bytes rgba(expected.size(), 0xEE);
    if (!quib::unfilter_and_expand_png_rows(rows, expander, rgba.data(), threads)) {
      quib::fuzz::fail("unfilter_and_expand_png_rows failed to run, " + run);
    }
    require_same_bytes(rgba, expected, "unfilter_and_expand_png_rows into a separate buffer, " + run);

    // The reader's layout: the filtered rows at the tail of the pixel buffer, one pixel row past
    // the image or the filtered rows, whichever is longer.
    Bytes shared(std::max(expected.size(), filtered.size()) + std::size_t{header.width} * 4, 0xEE);
    std::uint8_t* tail = shared.data() + (shared.size() - filtered.size());
    std::copy(filtered.begin(), filtered.end(), tail);
    const quib::PngRows shared_rows{tail, row_bytes, pixel_bytes, header.width, header.height};
    if (!quib::unfilter_and_expand_png_rows(shared_rows, expander, shared.data(), threads)) {
      quib::fuzz::fail("unfilter_and_expand_png_rows failed to run in the shared buffer, " + run);
    }
    shared.resize(expected.size());
    require_same_bytes(shared, expected, "unfilter_and_expand_png_rows in the reader's shared buffer, " + run);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  const RowCase row = read_row_case(in);
  const quib::PngLayout image = read_image_layout(in);
  const quib::fuzz::Tiles tiles(in.rest());
  std::size_t next = 0;
  check_single_row(row, tiles, next);
  check_row_pass(image, tiles, next);
  return 0;
}
