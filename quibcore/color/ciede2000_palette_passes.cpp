#include "quibcore/color/ciede2000_palette_passes.h"

#include <cmath>
#include <limits>

#include "quibcore/color/ciede2000_estimate.h"

namespace quib::palette_passes {

// Each pass is compiled for AVX2 and for any x86-64, and the loader picks one (GCC's function
// clones; no FMA, so every lane computes what one at a time would).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUIB_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
// The CIEDE2000 estimates fill 16 lanes, one AVX-512 register.
#define QUIB_ESTIMATE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QUIB_AVX2_CLONES
#define QUIB_ESTIMATE_CLONES
#endif

// The vector passes below call nothing, so that code built for AVX2 never hands a function built
// for plain SSE a dirty upper register half (a slow transition on many processors).

QUIB_AVX2_CLONES std::size_t coarse_survivors(const MetricColor& sample, float inverse_sl, Ciede2000ChromaCaps caps,
                                              const Ciede2000Columns& at, std::size_t begin, std::size_t end,
                                              float limit, Candidate* out) {
  std::size_t count = 0;
  for (std::size_t base = begin; base < end; base += kLanes) {
    int near = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
      const std::size_t s = base + j;
      const float screen = ciede2000_sq_screen_lower_bound(
          sample.x, sample.y, sample.z, inverse_sl, caps, at.l[s], at.a[s], at.b[s], at.inverse_sl[s],
          Ciede2000ChromaCaps{at.rt_share[s], at.inverse_sc_sq[s]});
      near |= screen > limit ? 0 : 1;
    }
    if (near == 0) {
      continue;
    }
    float bound[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      const std::size_t s = base + j;
      bound[j] = ciede2000_sq_coarse_lower_bound(sample.x, sample.y, sample.z, sample.w, inverse_sl, at.l[s],
                                                 at.a[s], at.b[s], at.c[s], at.inverse_sl[s]);
    }
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (!(bound[j] > limit) && at.positions[base + j] != kPadding) {
        out[count++] = Candidate{bound[j], static_cast<std::uint32_t>(base + j)};
      }
    }
  }
  return count;
}

QUIB_AVX2_CLONES std::size_t nearest_by_lab(const MetricColor& sample, const Ciede2000Columns& at,
                                            std::size_t begin, std::size_t end) {
  float best = std::numeric_limits<float>::infinity();
  std::size_t place = begin;
  for (std::size_t base = begin; base < end; base += kLanes) {
    float d[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      const float dl = at.l[base + j] - sample.x;
      const float da = at.a[base + j] - sample.y;
      const float db = at.b[base + j] - sample.z;
      d[j] = dl * dl + da * da + db * db;
    }
    // Padding lanes repeat the last entry and so never come first.
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (d[j] < best) {
        best = d[j];
        place = base + j;
      }
    }
  }
  return place;
}

namespace {

// estimate_ranges for kCount lanes.
template <std::size_t kCount>
[[gnu::always_inline]] inline void estimate_lanes(const MetricColor& sample, const float* l, const float* a,
                                                  const float* b, const float* c, const float* rotation, float* lower,
                                                  float* upper) {
  // Copied first: the stores below might otherwise alias the sample, holding the loops scalar.
  const MetricColor s = sample;
  // Plain columns between the passes, so that each pass vectorises.
  float rest[kCount];
  float cross[kCount];
  float node[kCount];
  float floor[kCount];
  float sure[kCount];
  for (std::size_t j = 0; j < kCount; ++j) {
    const Ciede2000Estimate e = ciede2000_estimate(s.x, s.y, s.z, s.w, l[j], a[j], b[j], c[j]);
    rest[j] = e.rest;
    cross[j] = e.cross;
    node[j] = e.rotation_node;
    floor[j] = e.floor;
    sure[j] = e.sure ? 1.0f : 0.0f;
  }
  float sin_two_theta[kCount];
  for (std::size_t j = 0; j < kCount; ++j) {
    sin_two_theta[j] = ciede2000_rotation(rotation, node[j]);
  }
  for (std::size_t j = 0; j < kCount; ++j) {
    const DistanceRange r = ciede2000_estimate_range(
        Ciede2000Estimate{rest[j], cross[j], node[j], floor[j], sure[j] != 0.0f}, sin_two_theta[j]);
    lower[j] = r.lower;
    upper[j] = r.upper;
  }
}

}  // namespace

QUIB_ESTIMATE_CLONES void estimate_ranges(const MetricColor& sample, const float* l, const float* a, const float* b,
                                          const float* c, const float* rotation, float* lower, float* upper) {
  estimate_lanes<kEstimateLanes>(sample, l, a, b, c, rotation, lower, upper);
}

QUIB_AVX2_CLONES void estimate_short_ranges(const MetricColor& sample, const float* l, const float* a,
                                            const float* b, const float* c, const float* rotation, float* lower,
                                            float* upper) {
  estimate_lanes<kShortEstimateLanes>(sample, l, a, b, c, rotation, lower, upper);
}

QUIB_AVX2_CLONES void box_ranges(const LabBox& box, const Ciede2000Columns& at, std::size_t begin, std::size_t end,
                                 float* lower, float* upper) {
  // Copied first: the stores below might otherwise alias the box, holding the loop scalar.
  const LabBox b = box;
  for (std::size_t s = begin; s < end; ++s) {
    const DistanceRange r = ciede2000_sq_box_range(b, at.l[s], at.a[s], at.b[s], at.c[s]);
    lower[s] = r.lower;
    upper[s] = r.upper;
  }
}

QUIB_AVX2_CLONES void box_ranges_by_hue(const LabBox& box, const HueBoundedEntries& at, std::size_t end,
                                        float* __restrict lower, float* __restrict upper) {
  const LabBox b = box;
  for (std::size_t s = 0; s < end; ++s) {
    const Ciede2000HueWeights hue{at.t_lo[s], at.t_hi[s], at.rotation[s], at.half_sin_lo[s], at.half_sin_hi[s],
                                  at.turn[s]};
    const DistanceRange r = ciede2000_sq_box_range(b, at.l[s], at.a[s], at.b[s], at.c[s], hue);
    lower[s] = r.lower;
    upper[s] = r.upper;
  }
}

}  // namespace quib::palette_passes
