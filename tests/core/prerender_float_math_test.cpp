// The array exponent and power against std::exp(float) and std::pow(float, float), bit for bit, over
// a spread of every float pattern and the arguments where the vector forms hand over to the library:
// as used, and the vector forms alone (which the array forms use only after a check of their own, so
// a fault there would otherwise only cost speed).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"

namespace quib {
namespace {

enum class Form { AsUsed, VectorOnly, WidestOnly };

class FloatMath : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    float probe = 0.0f;
    if (GetParam() == Form::VectorOnly && !exp_floats_vector_form(&probe, &probe, 1)) {
      GTEST_SKIP() << "no AVX2 and FMA on this processor";
    }
    if (GetParam() == Form::WidestOnly && !exp_floats_widest_form(&probe, &probe, 1)) {
      GTEST_SKIP() << "no AVX-512 on this processor";
    }
  }

  // exp of every value, or with `power` set, every value to that power.
  void expect_library_results(const std::vector<float>& in, const float* power = nullptr) const {
    std::vector<float> out(in.size());
    if (power != nullptr) {
      if (GetParam() == Form::VectorOnly) {
        pow_floats_vector_form(in.data(), out.data(), in.size(), *power);
      } else if (GetParam() == Form::WidestOnly) {
        pow_floats_widest_form(in.data(), out.data(), in.size(), *power);
      } else {
        pow_floats(in.data(), out.data(), in.size(), *power);
      }
    } else if (GetParam() == Form::VectorOnly) {
      exp_floats_vector_form(in.data(), out.data(), in.size());
    } else if (GetParam() == Form::WidestOnly) {
      exp_floats_widest_form(in.data(), out.data(), in.size());
    } else {
      exp_floats(in.data(), out.data(), in.size());
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float want = power != nullptr ? std::pow(in[i], *power) : std::exp(in[i]);
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(out[i])) << in[i];
      } else {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
            << std::hexfloat << in[i] << (power != nullptr ? " to the power " + std::to_string(*power) : "");
      }
    }
  }
};

TEST_P(FloatMath, MatchesLibraryOnSpreadOfPatterns) {
  // A prime stride through all 2^32 patterns reaches every exponent and sign with mixed mantissas.
  std::vector<float> in;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 1021) {
    in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  }
  expect_library_results(in);
}

TEST_P(FloatMath, MatchesLibraryAtHandOversAndInOddLengths) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> specials = {0.0f,   -0.0f,  std::nextafter(88.0f, 0.0f), 88.0f, -88.0f,
                                       std::nextafter(-88.0f, 0.0f), -103.9f, -87.9f, 88.8f, inf, -inf,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::denorm_min(),
                                       -std::numeric_limits<float>::denorm_min(), -11.1f, -1.0f, 0.5f};
  // Every length up to 9 so the specials fall in vector groups and in the tail.
  for (std::size_t n = 1; n <= 9; ++n) {
    for (std::size_t start = 0; start + n <= specials.size(); ++start) {
      expect_library_results(std::vector<float>(specials.begin() + static_cast<std::ptrdiff_t>(start),
                                                specials.begin() + static_cast<std::ptrdiff_t>(start + n)));
    }
  }
}

TEST_P(FloatMath, SpecialArgumentsInsideLongGroups) {
  // Sixteen-lane groups hand a group with one special argument to the narrower form; the special
  // at the start, middle and end of a group and in the tail.
  const float inf = std::numeric_limits<float>::infinity();
  for (const float special : {88.0f, -88.0f, -103.9f, 88.8f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(), -0.0f}) {
    for (const std::size_t at : {0u, 7u, 15u, 16u, 31u, 40u}) {
      std::vector<float> in(45);
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = -11.1f + 0.37f * static_cast<float>(i);
      in[at] = special;
      expect_library_results(in);
    }
  }
}

TEST_P(FloatMath, PowerMatchesLibraryForTheExponentsInUseAndOthers) {
  // Bases: a prime stride through the patterns of [0, 2) (the callers' bases lie in 0..1), then
  // negatives, subnormals, zeros, one, large values, infinities and NaN.
  std::vector<float> bases;
  for (std::uint32_t bits = 0; bits < 0x40000000u; bits += 4099) bases.push_back(std::bit_cast<float>(bits));
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {-0.5f, -0.0f, 0.0f, 1.0f, 3.0e38f, 70000.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0e-30f}) {
    bases.push_back(v);
  }
  const float exponents[] = {1.22f, 0.95f, 0.72f, 1.35f, 1.45f, 1.8f, 1.0f / 0.2f, 0.0f, -2.5f, 300.0f, inf,
                             std::numeric_limits<float>::quiet_NaN()};
  for (const float& y : exponents) expect_library_results(bases, &y);
}

TEST_P(FloatMath, PowerSpecialsInsideLongGroups) {
  // A base the plain steps do not take, or a result out of their range, hands its group of sixteen
  // to the narrower form: at the start, middle and end of a group and in the tail.
  const float inf = std::numeric_limits<float>::infinity();
  for (const float y : {0.72f, 300.0f, -40.0f}) {
    for (const float special : {0.0f, -0.5f, inf, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::denorm_min(), 1.0e-30f, 70000.0f}) {
      for (const std::size_t at : {0u, 7u, 15u, 16u, 31u, 40u}) {
        std::vector<float> in(45);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.05f + 0.021f * static_cast<float>(i);
        in[at] = special;
        expect_library_results(in, &y);
      }
    }
  }
}

TEST_P(FloatMath, PowerWherePositiveLeavesTheRest) {
  // Runs of zeros, lone positives, negatives and NaN in groups of four and in the tail.
  std::vector<float> v;
  for (int i = 0; i < 203; ++i) {
    const int kind = (i * 7) % 11;
    v.push_back(kind < 5 ? 0.0f : kind == 5 ? -0.25f : kind == 6 ? std::numeric_limits<float>::quiet_NaN()
                                                  : static_cast<float>(i) / 203.0f);
  }
  std::vector<float> got = v;
  if (GetParam() == Form::WidestOnly) {
    pow_where_positive(got.data(), got.size(), 0.95f);
  } else if (GetParam() == Form::VectorOnly) {
    set_widest_vectors_allowed(false);
    pow_where_positive(got.data(), got.size(), 0.95f);
    set_widest_vectors_allowed(true);
  } else {
    set_wide_vectors_allowed(false);
    pow_where_positive(got.data(), got.size(), 0.95f);
    set_wide_vectors_allowed(true);
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float want = v[i] > 0.0f ? std::pow(v[i], 0.95f) : v[i];
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want)) << i << " " << v[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FloatMath, ::testing::Values(Form::AsUsed, Form::VectorOnly, Form::WidestOnly));

}  // namespace
}  // namespace quib
