/*
 * Converts between the RGBA byte image and the float PixelBuffer. Bytes become floats through a
 * 256-entry table of i / 255 that is built once. Floats go back as round(clamp01(v)·255) along up
 * to three paths per pixel range: sixteen-pixel AVX-512 groups when byte shuffles are available,
 * then four-pixel groups in 128-bit vectors, then single pixels. Each path writes only the three
 * colour bytes and leaves the fourth byte as it was.
 */
#include "quibcore/prerender/pixel_buffer.h"

#include <array>
#include <cassert>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace quib {
namespace {

const std::array<float, 256>& byte_table() {
  // C++ runs this initialiser exactly once, even when the first calls come concurrently.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
    }
    return t;
  }();
  return table;
}

#if QUIB_HAVE_AVX2_PATHS
bool byte_shuffles_available() {
  // Checked once and cached. The byte permute below needs both AVX-512BW and VBMI.
  static const bool has = __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
  return has;
}

QUIB_AVX512_INTRINSICS_BEGIN

// round(clamp01(v) · 255) of sixteen floats, as channel_byte takes it: NaN to 0, then the
// truncation plus one where the exact fraction reaches one half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m128i bytes16(const float* f) {
  const __m512 zero = _mm512_setzero_ps();
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 v = _mm512_loadu_ps(f);
  // Ordered comparisons are false for NaN, so NaN becomes 0 here. The next mask keeps 1 for
  // anything not below 1.
  const __m512 lo = _mm512_mask_mov_ps(zero, _mm512_cmp_ps_mask(v, zero, _CMP_GT_OQ), v);
  const __m512 c = _mm512_mask_mov_ps(one, _mm512_cmp_ps_mask(lo, one, _CMP_LT_OQ), lo);
  const __m512 s = _mm512_mul_ps(c, _mm512_set1_ps(255.0f));
  const __m512i t = _mm512_cvttps_epi32(s);
  // For example, s = 127.5 gives t = 127 and a fraction of 0.5 ≥ 0.5, so the byte is 128, matching
  // round_half_away.
  const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(s, _mm512_cvtepi32_ps(t)), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
  // Every lane is in 0..255, so the narrowing to bytes keeps each value.
  return _mm512_cvtepi32_epi8(_mm512_mask_add_epi32(t, up, t, _mm512_set1_epi32(1)));
}

// Pixels [begin, end) in groups of sixteen; returns where it stopped. The colour bytes of a group
// are spread to their places among the kept alpha bytes by one byte shuffle.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t write_widest(std::uint8_t* rgba, const float* f,
                                                                               std::size_t begin, std::size_t end) {
  alignas(64) std::uint8_t spread[64];
  for (int k = 0; k < 16; ++k) {
    // Output byte 4k + c takes packed byte 3k + c. The index 0 at each fourth byte is overridden
    // by the blend.
    for (int c = 0; c < 3; ++c) spread[4 * k + c] = static_cast<std::uint8_t>(3 * k + c);
    spread[4 * k + 3] = 0;
  }
  const __m512i index = _mm512_load_si512(spread);
  // One set bit at bytes 3, 7, 11, …, which selects the existing alpha byte in the blend.
  const __mmask64 alpha = 0x8888888888888888ull;
  std::size_t i = begin;
  for (; i + 16 <= end; i += 16) {
    const float* p = f + 3 * i;
    // Sixteen pixels are 48 floats, three runs of sixteen. Each run yields sixteen bytes in one
    // 128-bit lane, and lane 3 stays unused.
    __m512i rgb = _mm512_castsi128_si512(bytes16(p));
    rgb = _mm512_inserti32x4(rgb, bytes16(p + 16), 1);
    rgb = _mm512_inserti32x4(rgb, bytes16(p + 32), 2);
    std::uint8_t* out = rgba + 4 * i;
    // The current 64 output bytes are read so their alpha bytes can be written back unchanged.
    const __m512i kept = _mm512_loadu_si512(out);
    _mm512_storeu_si512(out, _mm512_mask_blend_epi8(alpha, _mm512_permutexvar_epi8(index, rgb), kept));
  }
  return i;
}

QUIB_AVX512_INTRINSICS_END
#endif

}  // namespace

float unit_from_byte(std::uint8_t byte) {
  return byte_table()[byte];
}

PixelBuffer pixels_from_rgba(std::span<const std::uint8_t> rgba, int w, int h) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  assert(rgba.size() >= count * 4 && "the byte image holds every pixel");
  PixelBuffer pixels(count);
  const auto& table = byte_table();
  // Each range fills only its own pixels, so ranges never touch the same bytes.
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint8_t* p = &rgba[i * 4];
      pixels[i] = Rgbf{table[p[0]], table[p[1]], table[p[2]]};
    }
  });
  return pixels;
}

void write_pixels_to_rgba(std::span<std::uint8_t> rgba, const PixelBuffer& pixels) {
  assert(rgba.size() >= pixels.size() * 4 && "the byte image holds every pixel");
  const std::size_t count = pixels.size();
#if QUIB_HAVE_AVX2_PATHS
  const bool widest = widest_vectors_enabled() && byte_shuffles_available();
#endif
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    std::size_t i = begin;
#if QUIB_HAVE_AVX2_PATHS
    // Returns the first pixel not written, so the loops below finish the fewer than sixteen that
    // remain.
    if (widest) i = write_widest(rgba.data(), &pixels[0].r, begin, end);
#endif
    // Four pixels are twelve floats, three vectors; the rounding has no branch to mispredict.
    const simd::Vec4 scale = {255.0f, 255.0f, 255.0f, 255.0f};
    for (; i + 4 <= end; i += 4) {
      // The four pixels' twelve floats are read as three vectors, so bytes holds r, g, b of pixel
      // 0, then of pixel 1, and so on.
      const float* f = &pixels[i].r;
      int bytes[12];
      for (int k = 0; k < 3; ++k) {
        const simd::Int4 b = simd::round_non_negative4(simd::clamp01_4(simd::load4(f + 4 * k)) * scale);
        for (int l = 0; l < 4; ++l) bytes[4 * k + l] = b[l];
      }
      std::uint8_t* p = &rgba[i * 4];
      for (int k = 0; k < 4; ++k) {
        // bytes[3k + c] is channel c of pixel k.
        p[4 * k] = static_cast<std::uint8_t>(bytes[3 * k]);
        p[4 * k + 1] = static_cast<std::uint8_t>(bytes[3 * k + 1]);
        p[4 * k + 2] = static_cast<std::uint8_t>(bytes[3 * k + 2]);
      }
    }
    for (; i < end; ++i) {
      std::uint8_t* p = &rgba[i * 4];
      // channel_byte rounds the same way as the vector paths, so a pixel gets the same bytes
      // whichever path writes it.
      p[0] = channel_byte(pixels[i].r);
      p[1] = channel_byte(pixels[i].g);
      p[2] = channel_byte(pixels[i].b);
    }
  });
}

}  // namespace quib
