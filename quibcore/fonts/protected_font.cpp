/*
 * Generates the 48 Mode 4 glyphs from a table of shape descriptors. shape_pixel decides each pixel
 * of the 8x16 cell with a kind-specific test on x, y and the parameters p and q.
 * generated_glyph_rows packs each glyph's 16 rows into bytes, leftmost pixel in the top bit.
 * xbin_custom_font_8x16 copies the CP437 bank once and overwrites slots 0x80..0xAF with these
 * rows, and preview_font_bytes picks between the two banks. Pixel x runs 0..7 and y runs 0..15, so
 * the cell centre (3.5, 7.5) appears as the doubled offsets 2x - 7 and 2y - 15.
 */
#include "quibcore/fonts/protected_font.h"

#include <cassert>
#include <cstdlib>

#include "quibcore/fonts/cp437_font.h"

namespace quib {
namespace {

enum class ShapeKind {
  TopBand,           // y < p
  LeftBar,           // x < p
  LargeCorner,       // p: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  SmallCorner,       // same corners as LargeCorner
  RisingBand,        // |y + 2x - p| <= 1
  FallingBand,       // |2x - y - p| <= 1
  VerticalCentre,    // |2x - 7| <= p
  HorizontalCentre,  // |y - 7| <= p
  Diamond,           // |2x - 7| + |2y - 15| <= p
  CoarseChecker,
  FineChecker,
  RisingStripes,
  FallingStripes,
  Ellipse,  // semi-axes p (across) and q (down), in pixels, about the cell centre
};

// The checker and stripe kinds ignore p and q, so their table entries leave both at 0.
struct GeneratedShape {
  ShapeKind kind;
  int p = 0;
  int q = 0;
};

// In slot order, starting at 0x80.
constexpr std::array<GeneratedShape, GENERATED_GLYPH_COUNT> GENERATED_SHAPES{{
    {ShapeKind::TopBand, 2},         {ShapeKind::TopBand, 4},
    {ShapeKind::TopBand, 6},         {ShapeKind::TopBand, 8},
    {ShapeKind::TopBand, 10},        {ShapeKind::TopBand, 12},
    {ShapeKind::TopBand, 14},        {ShapeKind::LeftBar, 1},
    {ShapeKind::LeftBar, 2},         {ShapeKind::LeftBar, 3},
    {ShapeKind::LeftBar, 4},         {ShapeKind::LeftBar, 5},
    {ShapeKind::LeftBar, 6},         {ShapeKind::LeftBar, 7},
    {ShapeKind::LargeCorner, 0},     {ShapeKind::LargeCorner, 1},
    {ShapeKind::LargeCorner, 2},     {ShapeKind::LargeCorner, 3},
    {ShapeKind::SmallCorner, 0},     {ShapeKind::SmallCorner, 1},
    {ShapeKind::SmallCorner, 2},     {ShapeKind::SmallCorner, 3},
    {ShapeKind::RisingBand, 5},      {ShapeKind::RisingBand, 9},
    {ShapeKind::RisingBand, 13},     {ShapeKind::RisingBand, 17},
    {ShapeKind::FallingBand, -9},    {ShapeKind::FallingBand, -5},
    {ShapeKind::FallingBand, -1},    {ShapeKind::FallingBand, 3},
    {ShapeKind::VerticalCentre, 1},  {ShapeKind::VerticalCentre, 3},
    {ShapeKind::VerticalCentre, 5},  {ShapeKind::VerticalCentre, 7},
    {ShapeKind::HorizontalCentre, 1}, {ShapeKind::HorizontalCentre, 2},
    {ShapeKind::HorizontalCentre, 4}, {ShapeKind::HorizontalCentre, 6},
    {ShapeKind::Diamond, 8},         {ShapeKind::Diamond, 11},
    {ShapeKind::Diamond, 14},        {ShapeKind::Diamond, 17},
    {ShapeKind::CoarseChecker},      {ShapeKind::FineChecker},
    {ShapeKind::RisingStripes},      {ShapeKind::FallingStripes},
    {ShapeKind::Ellipse, 4, 6},      {ShapeKind::Ellipse, 6, 9},
}};

// A weighted distance from a corner in which one x step counts as two y steps. Each case is 0 at
// its own corner: case 1 at (7,0) gives 0 + 14 - 14, and the default at (7,15) gives 29 - 15 - 14.
// Any p other than 0..2 is treated as corner 3.
int corner_distance(int corner, int x, int y) {
  switch (corner) {
    case 0: return y + 2 * x;
    case 1: return y + 14 - 2 * x;
    case 2: return 15 - y + 2 * x;
    default: return 29 - y - 2 * x;
  }
}

bool is_even(int v) { return v % 2 == 0; }

bool shape_pixel(const GeneratedShape& shape, int x, int y) {
  const int p = shape.p;
  switch (shape.kind) {
    case ShapeKind::TopBand: return y < p;
    case ShapeKind::LeftBar: return x < p;
    // With a threshold of 10, LargeCorner 0 fills a triangle that reaches (0,10) down the left
    // edge and (5,0) along the top.
    case ShapeKind::LargeCorner: return corner_distance(p, x, y) <= 10;
    case ShapeKind::SmallCorner: return corner_distance(p, x, y) <= 6;
    // With p = 5, the lit pixels are those where y + 2x is 4, 5 or 6, such as (0,5) and (2,1).
    case ShapeKind::RisingBand: return std::abs(y + 2 * x - p) <= 1;
    case ShapeKind::FallingBand: return std::abs(2 * x - y - p) <= 1;
    case ShapeKind::VerticalCentre: return std::abs(2 * x - 7) <= p;
    case ShapeKind::HorizontalCentre: return std::abs(y - 7) <= p;
    case ShapeKind::Diamond: return std::abs(2 * x - 7) + std::abs(2 * y - 15) <= p;
    case ShapeKind::CoarseChecker: return is_even(x / 2 + y / 4);
    case ShapeKind::FineChecker: return is_even(x + y / 2);
    // The stripes alternate every 3 units of y + 2x, and that sum is never negative here.
    case ShapeKind::RisingStripes: return is_even((y + 2 * x) / 3);
    // 32 - y + 2x stays positive, so the division truncates as intended.
    case ShapeKind::FallingStripes: return is_even((32 - y + 2 * x) / 3);
    case ShapeKind::Ellipse: {
      const int a = p;
      const int b = shape.q;
      const int dx = 2 * x - 7;
      const int dy = 2 * y - 15;
      // This is the ellipse test (dx/2)^2/a^2 + (dy/2)^2/b^2 <= 1 multiplied through by 4a^2b^2,
      // so it stays in integers. Example with a = 4, b = 6 at (0,7): 36 * 49 + 16 * 1 = 1780 <=
      // 2304, so the pixel is lit.
      return b * b * dx * dx + a * a * dy * dy <= 4 * a * a * b * b;
    }
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

}  // namespace

GlyphRows generated_glyph_rows(std::size_t index) {
  // Shape index i becomes the glyph at slot 0x80 + i.
  assert(index < GENERATED_GLYPH_COUNT && "only 48 shapes are generated (slots 0x80..0xAF)");
  const GeneratedShape& shape = GENERATED_SHAPES[index];
  GlyphRows rows{};
  for (int y = 0; y < static_cast<int>(FONT_GLYPH_HEIGHT); ++y) {
    unsigned row = 0;
    for (int x = 0; x < 8; ++x) {
      if (shape_pixel(shape, x, y)) {
        // This uses the same bit order fill_glyph_template reads, bit 7 for x = 0.
        row |= 0x80u >> x;
      }
    }
    rows[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(row);
  }
  return rows;
}

const FontBank& xbin_custom_font_8x16() {
  static const FontBank bank = [] {
    // Slots outside 0x80..0xAF keep their CP437 glyphs. This call also initialises the CP437
    // static first if it has not run yet.
    FontBank work = cp437_font_8x16();
    std::size_t slot = FIRST_GENERATED_GLYPH;
    for (std::size_t i = 0; i < GENERATED_GLYPH_COUNT; ++i, ++slot) {
      const GlyphRows rows = generated_glyph_rows(i);
      for (std::size_t y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
        // Each slot owns 16 consecutive bytes, so slot 0x80 starts at byte 2048.
        work[slot * FONT_GLYPH_HEIGHT + y] = rows[y];
      }
    }
    // 0x80 + 48 = 0xB0, the first shade glyph.
    assert(slot == 0xB0 && "the generated shapes end where the shade glyphs begin");
    return work;
  }();
  return bank;
}

const FontBank& preview_font_bytes(bool mode4) {
  return mode4 ? xbin_custom_font_8x16() : cp437_font_8x16();
}

}  // namespace quib
