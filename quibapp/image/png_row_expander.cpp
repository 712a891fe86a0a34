/*
 * Turns one unfiltered 8-bit row into RGBA pixels. The constructor reads the layout once: it keeps
 * the colour type, the colour key, and a full 256-entry RGBA palette with tRNS alpha merged in.
 * `expand` then picks a per-colour-type loop.
 */
#include "quibapp/image/png_row_expander.h"

#include <bit>
#include <cstring>

namespace quib {
namespace {

void rgb(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  std::size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four bytes read per pixel, the fourth (the next pixel's red) replaced by the alpha; the last
    // pixel, whose fourth byte may lie past the row, is left to the byte loop.
    for (; x + 1 < width; ++x, in += 3, out += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in, 4);
      // On little-endian machines the fourth byte in memory is the top byte of the word. So bytes
      // 10 20 30 40 become 10 20 30 255.
      pixel |= 0xFF000000u;
      std::memcpy(out, &pixel, 4);
    }
  }
  for (; x < width; ++x, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
}

void gray(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    out[0] = out[1] = out[2] = in[x];
    out[3] = 255;
  }
}

void gray_alpha(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, in += 2, out += 4) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = in[1];
  }
}

}  // namespace

RowExpander::RowExpander(const PngLayout& layout) : color_type_(layout.header.color_type) {
  const auto& trns = layout.transparency;
  // For palette images tRNS holds one alpha per index rather than a key, so it goes into
  // `palette_` instead.
  has_key_ = !trns.empty() && color_type_ != kPngPalette;
  // Key samples are stored as 16 bits; ours are within 8 (walk_png_chunks leaves others to libpng).
  for (std::size_t i = 0; has_key_ && i < 3 && 2 * i + 1 < trns.size(); ++i) key_[i] = trns[2 * i + 1];
  if (color_type_ == kPngPalette) {
    for (std::size_t i = 0; i < 256; ++i) {
      palette_[i] = {0, 0, 0, 255};
      // Only size/3 entries are real. With a 2-entry palette and tRNS {0}, index 0 gets alpha 0,
      // index 1 stays opaque, and index 5 is opaque black.
      if (i < layout.palette.size() / 3) {
        for (std::size_t k = 0; k < 3; ++k) palette_[i][k] = layout.palette[3 * i + k];
      }
      if (i < trns.size()) palette_[i][3] = trns[i];
    }
  }
}

void RowExpander::expand(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const {
  switch (color_type_) {
    // RGBA samples already sit in output order, so the row is copied as is.
    case kPngRgba: std::memcpy(out, in, width * 4); break;
    case kPngRgb: has_key_ ? rgb_keyed(in, out, width) : rgb(in, out, width); break;
    case kPngGray: has_key_ ? gray_keyed(in, out, width) : gray(in, out, width); break;
    case kPngGrayAlpha: gray_alpha(in, out, width); break;
    default: indexed(in, out, width); break;
  }
}

void RowExpander::rgb_keyed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const {
  for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    // Alpha is 0 only when all three samples equal the key.
    out[3] = in[0] == key_[0] && in[1] == key_[1] && in[2] == key_[2] ? 0 : 255;
  }
}

void RowExpander::gray_keyed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const {
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    out[0] = out[1] = out[2] = in[x];
    out[3] = in[x] == key_[0] ? 0 : 255;
  }
}

void RowExpander::indexed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const {
  // Any index byte is at most 255, so it always lands inside the 256-entry table.
  for (std::size_t x = 0; x < width; ++x, out += 4) std::memcpy(out, palette_[in[x]].data(), 4);
}

}  // namespace quib
