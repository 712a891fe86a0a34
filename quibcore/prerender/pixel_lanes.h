#pragma once
// Whole vectors of pixels (the compiler's vector extension, any width): three planes from packed
// pixels and back, and rgb_to_hsv, hsv_to_rgb, clamps and rounding with selects in place of the
// scalar branches. Every lane takes the same IEEE steps as the scalar functions, so the floats are
// the same; the HSV forms take only the channels moderate_non_negative accepts, where fmax/fmin,
// fmod and floor have plain equivalents.

#include <cstdint>
#include <cstring>
#include <utility>

#include "quibcore/color/rgb.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"

// Everything here is inlined into functions compiled for the vector's width; no vector crosses a
// call, so the calling-convention notes about wide vectors do not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quib::lanes {

using Vec4 = float __attribute__((vector_size(16)));
using Vec8 = float __attribute__((vector_size(32)));
using Vec16 = float __attribute__((vector_size(64)));

// Vector width of a call's loops: the widest the processor has and the switches allow.
enum class Width { Four, Eight, Sixteen };

inline Width usable_width() {
  if (widest_vectors_enabled()) return Width::Sixteen;
  if (wide_vectors_enabled()) return Width::Eight;
  return Width::Four;
}

template <class V>
constexpr std::size_t lane_count = sizeof(V) / sizeof(float);

// The integer vector of a float vector's width (the type of its comparisons).
template <class V>
using IntOf = decltype(V{} < V{});

// The unsigned vector of a float vector's width.
template <std::size_t Bytes>
struct UnsignedVector;
template <>
struct UnsignedVector<16> {
  using type = unsigned __attribute__((vector_size(16)));
};
template <>
struct UnsignedVector<32> {
  using type = unsigned __attribute__((vector_size(32)));
};
template <>
struct UnsignedVector<64> {
  using type = unsigned __attribute__((vector_size(64)));
};

template <class V>
[[gnu::always_inline]] inline V splat(float f) {
  return V{} + f;
}

template <class V>
struct Planes {
  V r, g, b;
};

// Float index in the two-vector permutes that split L interleaved pixels into channel C: lane l
// first from the first two vectors (while 3l + C lies in them), then from the third.
constexpr std::size_t split_first(std::size_t L, std::size_t C, std::size_t l) {
  return 3 * l + C < 2 * L ? 3 * l + C : 0;
}
constexpr std::size_t split_second(std::size_t L, std::size_t C, std::size_t l) {
  return 3 * l + C < 2 * L ? l : L + 3 * l + C - 2 * L;
}
// And back: float K·L + j of the interleaved pixels is channel (K·L + j) % 3 of pixel (K·L + j) / 3.
constexpr std::size_t join_first(std::size_t L, std::size_t K, std::size_t j) {
  return (K * L + j) % 3 == 1 ? L + (K * L + j) / 3 : (K * L + j) / 3;
}
constexpr std::size_t join_second(std::size_t L, std::size_t K, std::size_t j) {
  return (K * L + j) % 3 == 2 ? L + (K * L + j) / 3 : j;
}

// The constant-index permutes (one instruction each; GCC and clang spell the builtin differently).
template <class V, std::size_t C, std::size_t... I>
[[gnu::always_inline]] inline void split_channel(V& out, const V* f, std::index_sequence<I...>) {
  constexpr std::size_t L = sizeof...(I);
#if defined(__clang__)
  const V ab = __builtin_shufflevector(f[0], f[1], static_cast<int>(split_first(L, C, I))...);
  out = __builtin_shufflevector(ab, f[2], static_cast<int>(split_second(L, C, I))...);
#else
  const V ab = __builtin_shuffle(f[0], f[1], IntOf<V>{static_cast<int>(split_first(L, C, I))...});
  out = __builtin_shuffle(ab, f[2], IntOf<V>{static_cast<int>(split_second(L, C, I))...});
#endif
}
template <class V, std::size_t K, std::size_t... I>
[[gnu::always_inline]] inline void join_part(V& out, const Planes<V>& c, std::index_sequence<I...>) {
  constexpr std::size_t L = sizeof...(I);
#if defined(__clang__)
  const V rg = __builtin_shufflevector(c.r, c.g, static_cast<int>(join_first(L, K, I))...);
  out = __builtin_shufflevector(rg, c.b, static_cast<int>(join_second(L, K, I))...);
#else
  const V rg = __builtin_shuffle(c.r, c.g, IntOf<V>{static_cast<int>(join_first(L, K, I))...});
  out = __builtin_shuffle(rg, c.b, IntOf<V>{static_cast<int>(join_second(L, K, I))...});
#endif
}

// Pixels p[0 .. L) as three planes: three loads and six permutes.
template <class V>
[[gnu::always_inline]] inline void load_planes(Planes<V>& c, const Rgbf* p) {
  V f[3];
  std::memcpy(f, p, sizeof f);
  constexpr auto lanes = std::make_index_sequence<lane_count<V>>{};
  split_channel<V, 0>(c.r, f, lanes);
  split_channel<V, 1>(c.g, f, lanes);
  split_channel<V, 2>(c.b, f, lanes);
}

// The planes back into pixels p[0 .. L).
template <class V>
[[gnu::always_inline]] inline void store_planes(Rgbf* p, const Planes<V>& c) {
  V f[3];
  constexpr auto lanes = std::make_index_sequence<lane_count<V>>{};
  join_part<V, 0>(f[0], c, lanes);
  join_part<V, 1>(f[1], c, lanes);
  join_part<V, 2>(f[2], c, lanes);
  std::memcpy(p, f, sizeof f);
}

// Calls step(c, i) with the planes c of the pixels p[i .. i + L) for every whole vector from
// `start` on, and stores c back where it returns true; returns where it stopped. The step should be
// inlined (an always_inline lambda), so it is compiled for the caller's vector width.
template <class V, class Step>
[[gnu::always_inline]] inline std::size_t update_pixel_groups(Rgbf* p, std::size_t start, std::size_t n,
                                                              const Step& step) {
  constexpr std::size_t L = lane_count<V>;
  std::size_t i = start;
  for (; i + L <= n; i += L) {
    Planes<V> c;
    load_planes(c, p + i);
    if (step(c, i)) store_planes(p + i, c);
  }
  return i;
}

// True when every lane of the three planes lies in [+0, 65536): the range where the forms below
// take the scalar steps (hues stay far from the limits of trunc_small, no channel is NaN, infinite,
// negative or a negative zero).
template <class V>
[[gnu::always_inline]] inline bool moderate_non_negative(const Planes<V>& c) {
  using U = typename UnsignedVector<sizeof(V)>::type;
  // As unsigned integers the patterns wanted are exactly those below 65536.0f's.
  const U r = reinterpret_cast<U>(c.r), g = reinterpret_cast<U>(c.g), b = reinterpret_cast<U>(c.b);
  const U rg = r < g ? g : r;
  const U high = rg < b ? b : rg;
  const U bad = high < 0x47800000u ? U{} : U{} + 1u;
  // Lanes are reduced as whole words: picking lanes out one by one costs more than the test.
  std::uint64_t words[sizeof(U) / 8];
  std::memcpy(words, &bad, sizeof words);
  std::uint64_t any = 0;
  for (const std::uint64_t word : words) any |= word;
  return any == 0;
}

// a < b ? b : a, which is fmax for numbers without a negative zero.
template <class V>
[[gnu::always_inline]] inline V max_of(V a, V b) {
  return a < b ? b : a;
}
template <class V>
[[gnu::always_inline]] inline V min_of(V a, V b) {
  return b < a ? b : a;
}

// Truncation toward zero for |v| < 2^31 (the hues and sectors here are small); also for one float,
// so updates can be written once for vectors and their scalar tails.
template <class V>
[[gnu::always_inline]] inline V trunc_small(V v) {
  return __builtin_convertvector(__builtin_convertvector(v, IntOf<V>), V);
}
[[gnu::always_inline]] inline float trunc_small(float v) {
  return static_cast<float>(static_cast<int>(v));
}

// wrap_unit for finite x: x − trunc(x) is exactly fmod(x, 1) (a zero may change sign, which no
// later step can tell); from 2^23 on every float is whole.
template <class V>
[[gnu::always_inline]] inline V wrap_unit_of(V x) {
  const V below = x >= 8388608.0f ? V{} : x;
  const V small = below <= -8388608.0f ? V{} : below;
  const V r = small - trunc_small(small);
  return r < 0.0f ? r + 1.0f : r;
}

template <class V>
struct HsvPlanes {
  V h, s, v;
};

// rgb_to_hsv of finite, non-negative channels.
template <class V>
[[gnu::always_inline]] inline HsvPlanes<V> rgb_to_hsv_of(const Planes<V>& c) {
  const V v = max_of(c.r, max_of(c.g, c.b));
  const V mn = min_of(c.r, min_of(c.g, c.b));
  const V d = v - mn;
  const V s = v <= V{} ? V{} : d / v;
  constexpr float EPSILON = 1.1920929e-7f;
  // v − channel is never negative here, so it is its own magnitude.
  V h = (v - c.r) < EPSILON ? (c.g - c.b) / d
                            : ((v - c.g) < EPSILON ? (c.b - c.r) / d + 2.0f : (c.r - c.g) / d + 4.0f);
  h = h / 6.0f;
  h = h < V{} ? h + 1.0f : h;
  h = d <= 0.00001f ? V{} : h;
  return {h, s, v};
}

// hsv_to_rgb for finite h.
template <class V>
[[gnu::always_inline]] inline Planes<V> hsv_to_rgb_of(V h, V saturation, V v) {
  // A grey pixel's saturation taken as 0 makes p, q and t exactly v: the (v, v, v) of the scalar
  // form without a second set of selects.
  const V s = saturation <= 0.00001f ? V{} : saturation;
  const V hh = wrap_unit_of(h) * 6.0f;
  const V i = trunc_small(hh);  // floor: hh is not negative
  const V f = hh - i;
  const V p = (1.0f - s) * v;
  const V q = (1.0f - s * f) * v;
  const V t = (1.0f - s * (1.0f - f)) * v;
  // Sectors 0 to 5 as ranges of the whole i (6, from a hue that rounds up, is "any other"). The
  // selects test ranges rather than equalities: equal arms under equality tests get merged into
  // one combined mask, which the compiler then evaluates lane by lane.
  const V r = i < 1.0f ? v : i < 2.0f ? q : i < 4.0f ? p : i < 5.0f ? t : v;
  const V g = i < 1.0f ? t : i < 3.0f ? v : i < 4.0f ? q : p;
  const V b = i < 2.0f ? p : i < 3.0f ? t : i < 5.0f ? v : q;
  return {r, g, b};
}

// clamp01 lane by lane (NaN to 0, as the scalar form).
template <class V>
[[gnu::always_inline]] inline V clamp01_of(V x) {
  const V lo = x > V{} ? x : V{};
  return lo < 1.0f ? lo : splat<V>(1.0f);
}

// round_half_away for non-negative lanes: below 2^23 the fraction is exact, from there on (and for
// infinity and NaN) the value is its own rounding.
template <class V>
[[gnu::always_inline]] inline V round_non_negative_of(V x) {
  const V t = trunc_small(x < 8388608.0f ? x : V{});
  const V rounded = x - t >= 0.5f ? t + 1.0f : t;
  return x < 8388608.0f ? rounded : x;
}

}  // namespace quib::lanes

#pragma GCC diagnostic pop
