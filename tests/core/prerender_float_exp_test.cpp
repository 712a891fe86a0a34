// The array exponent against std::exp(float), bit for bit, over a spread of every float pattern and
// the arguments where its vector form hands over to the library: as used, and its vector form alone
// (which the array form uses only after a check of its own, so a fault there would otherwise only
// cost speed).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quibcore/prerender/float_exp.h"

namespace quib {
namespace {

enum class Form { AsUsed, VectorOnly };

class FloatExp : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    float probe = 0.0f;
    if (GetParam() == Form::VectorOnly && !exp_floats_vector_form(&probe, &probe, 1)) {
      GTEST_SKIP() << "no AVX2 and FMA on this processor";
    }
  }

  void expect_library_results(const std::vector<float>& in) const {
    std::vector<float> out(in.size());
    if (GetParam() == Form::VectorOnly) {
      exp_floats_vector_form(in.data(), out.data(), in.size());
    } else {
      exp_floats(in.data(), out.data(), in.size());
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float want = std::exp(in[i]);
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(out[i])) << in[i];
      } else {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
            << std::hexfloat << in[i];
      }
    }
  }
};

TEST_P(FloatExp, MatchesLibraryOnSpreadOfPatterns) {
  // A prime stride through all 2^32 patterns reaches every exponent and sign with mixed mantissas.
  std::vector<float> in;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 1021) {
    in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  }
  expect_library_results(in);
}

TEST_P(FloatExp, MatchesLibraryAtHandOversAndInOddLengths) {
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

INSTANTIATE_TEST_SUITE_P(Forms, FloatExp, ::testing::Values(Form::AsUsed, Form::VectorOnly));

}  // namespace
}  // namespace quib
