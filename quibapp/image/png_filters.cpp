#include "quibapp/image/png_filters.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib {
namespace {

enum PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// One span [begin, end) of a row: `in`, `out` and `prior` point at the starts of their rows, and the
// pixel left of `begin` is read from `out` and `prior` (zero at the row's start).
struct Span {
  const std::uint8_t* in;
  std::uint8_t* out;
  const std::uint8_t* prior;
  std::size_t begin;
  std::size_t end;
};

// The neighbour among left (a), above (b) and upper left (c) nearest to a + b - c, ties going to
// a, then b.
inline int paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : b_or_c;
}

// Sub, Average and Paeth byte by byte. The left neighbours of the current pixel are carried in
// registers, one chain per byte of the pixel (the loops over the bytes of a pixel are unrolled for
// that), so that no byte waits for the store of the one before it.
template <int N, typename Predict>
void undo_predicted(const Span& s, Predict predict) {
  int a[N], c[N];
  for (int k = 0; k < N; ++k) {
    a[k] = s.begin > 0 ? s.out[s.begin - N + k] : 0;
    c[k] = s.begin > 0 ? s.prior[s.begin - N + k] : 0;
  }
  for (std::size_t i = s.begin; i < s.end; i += N) {
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      const int b = s.prior[i + k];
      a[k] = (s.in[i + k] + predict(a[k], b, c[k])) & 0xFF;
      s.out[i + k] = static_cast<std::uint8_t>(a[k]);
      c[k] = b;
    }
  }
}

void undo_up(const Span& s) {
  std::size_t i = s.begin;
#if defined(__SSE2__)
  for (; i + 16 <= s.end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.out + i), _mm_add_epi8(x, b));
  }
#endif
  for (; i < s.end; ++i) s.out[i] = static_cast<std::uint8_t>(s.in[i] + s.prior[i]);
}

#if defined(__SSE2__)
// Three- and four-byte pixels, one pixel per register: the pixel still depends on its left
// neighbour, but all its bytes move together. Loads and stores take exactly one pixel, so the
// output may overwrite the input it was read from and nothing past the span is touched.
template <int N>
__m128i load_pixel(const std::uint8_t* p) {
  std::uint32_t v;
  if constexpr (N == 4) {
    std::memcpy(&v, p, 4);
  } else {
    // Built in a register: a three-byte copy through memory would stall the four-byte load.
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    v = std::uint32_t{low} | std::uint32_t{p[2]} << 16;
  }
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <int N>
void store_pixel(std::uint8_t* p, __m128i v) {
  const auto w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  if constexpr (N == 4) {
    std::memcpy(p, &w, 4);
  } else {
    const auto low = static_cast<std::uint16_t>(w);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<std::uint8_t>(w >> 16);
  }
}

template <int N>
__m128i left_of(const std::uint8_t* row, std::size_t begin) {
  return begin > 0 ? load_pixel<N>(row + begin - N) : _mm_setzero_si128();
}

template <int N>
void undo_sub_simd(const Span& s) {
  __m128i a = left_of<N>(s.out, s.begin);
  for (std::size_t i = s.begin; i < s.end; i += N) {
    a = _mm_add_epi8(a, load_pixel<N>(s.in + i));
    store_pixel<N>(s.out + i, a);
  }
}

// floor((a + b) / 2) is the complement of the rounding-up average of the complements, so the
// running complement of the left pixel needs one average and one subtraction per pixel.
template <int N>
void undo_average_simd(const Span& s) {
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i not_a = _mm_xor_si128(left_of<N>(s.out, s.begin), ones);
  for (std::size_t i = s.begin; i < s.end; i += N) {
    const __m128i not_b = _mm_xor_si128(load_pixel<N>(s.prior + i), ones);
    not_a = _mm_sub_epi8(_mm_avg_epu8(not_a, not_b), load_pixel<N>(s.in + i));
    store_pixel<N>(s.out + i, _mm_xor_si128(not_a, ones));
  }
}

// Paeth in 16-bit lanes. With e = b - c, d = a - c and s the sign of e, the predictor is a when
// s*d >= |e| or s*d <= -2|e|, otherwise b when s*d >= -floor(|e|/2), otherwise c: the same choice
// as comparing |e|, |d| and |d + e|, but everything except d comes from the row above, so the
// chain through the left pixel is short. (d ^ s) is s*d - 1 for negative e, so the bounds move
// down by one there. Sums of samples use byte adds, which keep the lanes' high bytes zero.
template <int N>
void undo_paeth_simd(const Span& s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  __m128i a = _mm_unpacklo_epi8(left_of<N>(s.out, s.begin), zero);
  __m128i c = _mm_unpacklo_epi8(left_of<N>(s.prior, s.begin), zero);
  for (std::size_t i = s.begin; i < s.end; i += N) {
    const __m128i x = _mm_unpacklo_epi8(load_pixel<N>(s.in + i), zero);
    const __m128i b = _mm_unpacklo_epi8(load_pixel<N>(s.prior + i), zero);
    const __m128i e = _mm_sub_epi16(b, c);
    const __m128i sign = _mm_srai_epi16(e, 15);
    const __m128i e_xor_sign = _mm_xor_si128(e, sign);  // |e| + sign
    const __m128i pa = _mm_sub_epi16(e_xor_sign, sign);
    const __m128i half_pa = _mm_srli_epi16(pa, 1);
    // Each bound is one below the least value that meets it, then moved by the sign.
    const __m128i a_above = _mm_sub_epi16(e_xor_sign, one);
    const __m128i a_below = _mm_sub_epi16(_mm_add_epi16(one, sign), _mm_add_epi16(pa, pa));
    const __m128i b_above = _mm_add_epi16(_mm_xor_si128(half_pa, _mm_set1_epi16(-1)), sign);
    const __m128i xb = _mm_add_epi8(x, b);
    const __m128i xc = _mm_add_epi8(x, c);
    const __m128i xb_xor_xc = _mm_xor_si128(xb, xc);

    const __m128i sd = _mm_xor_si128(_mm_sub_epi16(a, c), sign);
    const __m128i xa = _mm_add_epi8(x, a);
    const __m128i use_a = _mm_or_si128(_mm_cmpgt_epi16(sd, a_above), _mm_cmpgt_epi16(a_below, sd));
    const __m128i use_b = _mm_cmpgt_epi16(sd, b_above);
    const __m128i xbc = _mm_xor_si128(xc, _mm_and_si128(xb_xor_xc, use_b));
    a = _mm_or_si128(_mm_and_si128(use_a, xa), _mm_andnot_si128(use_a, xbc));
    store_pixel<N>(s.out + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

template <int N>
constexpr bool kPixelInRegister = N == 3 || N == 4;
#else
template <int N>
constexpr bool kPixelInRegister = false;
#endif

template <int N>
bool undo_filter(std::uint8_t filter, const Span& s) {
  switch (filter) {
    case kNone:
      if (s.in != s.out) std::memmove(s.out + s.begin, s.in + s.begin, s.end - s.begin);
      return true;
    case kUp: undo_up(s); return true;
    case kSub:
    case kAverage:
    case kPaeth: break;
    default: return false;
  }
#if defined(__SSE2__)
  if constexpr (kPixelInRegister<N>) {
    if (filter == kSub) undo_sub_simd<N>(s);
    if (filter == kAverage) undo_average_simd<N>(s);
    if (filter == kPaeth) undo_paeth_simd<N>(s);
    return true;
  }
#endif
  if (filter == kSub) undo_predicted<N>(s, [](int a, int, int) { return a; });
  if (filter == kAverage) undo_predicted<N>(s, [](int a, int b, int) { return (a + b) >> 1; });
  if (filter == kPaeth) undo_predicted<N>(s, paeth_predictor);
  return true;
}

}  // namespace

bool unfilter_png_span(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                       std::size_t begin, std::size_t end, int pixel_bytes) {
  const auto n = static_cast<std::size_t>(pixel_bytes);
  assert(begin % n == 0 && end % n == 0 && begin <= end && "spans hold whole pixels");
  (void)n;
  const Span s{in, out, prior, begin, end};
  switch (pixel_bytes) {
    case 1: return undo_filter<1>(filter, s);
    case 2: return undo_filter<2>(filter, s);
    case 3: return undo_filter<3>(filter, s);
    case 4: return undo_filter<4>(filter, s);
    case 5: return undo_filter<5>(filter, s);
    case 6: return undo_filter<6>(filter, s);
    case 7: return undo_filter<7>(filter, s);
    default:
      assert(pixel_bytes == 8 && "one to eight bytes per pixel");
      return undo_filter<8>(filter, s);
  }
}

bool unfilter_png_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                      std::size_t row_bytes, int pixel_bytes) {
  return unfilter_png_span(filter, in, out, prior, 0, row_bytes, pixel_bytes);
}

}  // namespace quib
