#include "quibgui/app/image/png_filters.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace quib {
namespace {

enum PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The left neighbours of the current pixel are carried in registers, one chain per byte of the
// pixel (the loops over the bytes of a pixel are unrolled for that), so that no byte waits for the
// store of the one before it.
template <int N>
void undo_sub(const std::uint8_t* in, std::uint8_t* out, std::size_t row_bytes) {
  int a[N] = {};
  for (std::size_t i = 0; i < row_bytes; i += N) {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      a[k] = (in[i + k] + a[k]) & 0xFF;
      out[i + k] = static_cast<std::uint8_t>(a[k]);
    }
  }
}

void undo_up(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t row_bytes) {
  for (std::size_t i = 0; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
}

template <int N>
void undo_average(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t row_bytes) {
  int a[N] = {};
  for (std::size_t i = 0; i < row_bytes; i += N) {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      a[k] = (in[i + k] + ((a[k] + prior[i + k]) >> 1)) & 0xFF;
      out[i + k] = static_cast<std::uint8_t>(a[k]);
    }
  }
}

// The neighbour among left (a), above (b) and upper left (c) nearest to a + b - c, ties going to
// a, then b.
inline int paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : b_or_c;
}

template <int N>
void undo_paeth(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t row_bytes) {
  int a[N] = {};
  int c[N] = {};
  for (std::size_t i = 0; i < row_bytes; i += N) {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      const int b = prior[i + k];
      a[k] = (in[i + k] + paeth_predictor(a[k], b, c[k])) & 0xFF;
      out[i + k] = static_cast<std::uint8_t>(a[k]);
      c[k] = b;
    }
  }
}

template <int N>
bool undo_filter(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                 std::size_t row_bytes) {
  switch (filter) {
    case kNone:
      if (in != out) std::memcpy(out, in, row_bytes);
      return true;
    case kSub: undo_sub<N>(in, out, row_bytes); return true;
    case kUp: undo_up(in, out, prior, row_bytes); return true;
    case kAverage: undo_average<N>(in, out, prior, row_bytes); return true;
    case kPaeth: undo_paeth<N>(in, out, prior, row_bytes); return true;
    default: return false;
  }
}

}  // namespace

bool unfilter_png_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                      std::size_t row_bytes, int pixel_bytes) {
  assert(row_bytes % static_cast<std::size_t>(pixel_bytes) == 0 && "8-bit rows hold whole pixels");
  switch (pixel_bytes) {
    case 1: return undo_filter<1>(filter, in, out, prior, row_bytes);
    case 2: return undo_filter<2>(filter, in, out, prior, row_bytes);
    case 3: return undo_filter<3>(filter, in, out, prior, row_bytes);
    default:
      assert(pixel_bytes == 4 && "one to four bytes per pixel");
      return undo_filter<4>(filter, in, out, prior, row_bytes);
  }
}

}  // namespace quib
