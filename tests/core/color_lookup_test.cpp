#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

// All colours of a 16-step cube (both ends included) followed by random colours from a fixed seed,
// as float samples so that quantisation is part of what is compared.
std::vector<Rgbf> probe_colors(std::size_t random_count) {
  std::vector<Rgbf> colors;
  colors.reserve(4096 + random_count);
  for (int r = 0; r < 16; ++r) {
    for (int g = 0; g < 16; ++g) {
      for (int b = 0; b < 16; ++b) {
        colors.push_back(Rgbf{r / 15.0f, g / 15.0f, b / 15.0f});
      }
    }
  }
  std::mt19937 rng(20240229u);
  std::uniform_real_distribution<float> channel(-0.05f, 1.05f);  // a few samples out of range
  for (std::size_t i = 0; i < random_count; ++i) {
    const float r = channel(rng);
    const float g = channel(rng);
    const float b = channel(rng);
    colors.push_back(Rgbf{r, g, b});
  }
  return colors;
}

struct LookupCase {
  std::uint8_t color_mode;
  ColorMetric metric;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << "colour mode " << static_cast<int>(c.color_mode) << ", " << color_metric_label(c.metric);
}

std::string case_name(const testing::TestParamInfo<LookupCase>& info) {
  std::string name = info.param.color_mode >= 2 ? "Ansi256_" : "Vga16_";
  for (char c : color_metric_label(info.param.metric)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    }
  }
  return name + "_" + std::to_string(static_cast<int>(info.param.metric));
}

std::vector<LookupCase> all_cases() {
  std::vector<LookupCase> cases;
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
    for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
      cases.push_back({mode, static_cast<ColorMetric>(m)});
    }
  }
  return cases;
}

class NearestPaletteLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(NearestPaletteLookupTest, MatchesThePlainSearch) {
  const Palette& palette = palette_for_profile(GetParam().color_mode);
  const ColorMetric metric = GetParam().metric;
  const NearestPaletteLookup lookup(palette, metric);
  const std::vector<Rgbf> colors = probe_colors(200000);
  std::size_t mismatches = 0;
  for (const Rgbf& c : colors) {
    const std::uint64_t expected = nearest_palette_index(c, palette, metric);
    // The first call fills the table, the second reads it back.
    const std::uint64_t first = lookup.nearest(c);
    const std::uint64_t second = lookup.nearest(c);
    if (first != expected || second != expected) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << "colour " << c.r << "," << c.g << "," << c.b << ": plain " << expected << ", cached "
                      << first << " then " << second;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Colours met in image order: steps of one level along random lines through the cube, so that
// most misses start from a neighbour's answer, as they do in a conversion.
TEST_P(NearestPaletteLookupTest, MatchesThePlainSearchAlongGradients) {
  const Palette& palette = palette_for_profile(GetParam().color_mode);
  const ColorMetric metric = GetParam().metric;
  const NearestPaletteLookup lookup(palette, metric);
  std::mt19937 rng(31337u);
  std::uniform_int_distribution<int> level(0, 255);
  std::uniform_int_distribution<int> step(-1, 1);
  std::size_t mismatches = 0;
  for (int line = 0; line < 48; ++line) {
    int rgb[3] = {level(rng), level(rng), level(rng)};
    const int direction[3] = {step(rng), step(rng), step(rng)};
    for (int i = 0; i < 256; ++i) {
      const Rgbf c{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
      if (lookup.nearest(c) != nearest_palette_index(c, palette, metric) && ++mismatches <= 5) {
        ADD_FAILURE() << "colour " << rgb[0] << "," << rgb[1] << "," << rgb[2];
      }
      for (int k = 0; k < 3; ++k) {
        rgb[k] = std::clamp(rgb[k] + direction[k], 0, 255);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllMetrics, NearestPaletteLookupTest, testing::ValuesIn(all_cases()), case_name);

class SharedLookupTest : public testing::TestWithParam<LookupCase> {};

// Also with CIEDE2000 on 16 colours, whose misses take the most work.
TEST_P(SharedLookupTest, ThreadsSharingOneLookupAgree) {
  const Palette& palette = palette_for_profile(GetParam().color_mode);
  const ColorMetric metric = GetParam().metric;
  const NearestPaletteLookup lookup(palette, metric);
  const std::vector<Rgbf> colors = probe_colors(20000);
  std::vector<std::uint64_t> expected;
  expected.reserve(colors.size());
  for (const Rgbf& c : colors) {
    expected.push_back(nearest_palette_index(c, palette, metric));
  }
  // Both threads race to fill the same slots, one walking forwards and one backwards.
  std::vector<std::uint64_t> forward(colors.size());
  std::vector<std::uint64_t> backward(colors.size());
  std::thread a([&] {
    for (std::size_t i = 0; i < colors.size(); ++i) forward[i] = lookup.nearest(colors[i]);
  });
  std::thread b([&] {
    for (std::size_t i = colors.size(); i-- > 0;) backward[i] = lookup.nearest(colors[i]);
  });
  a.join();
  b.join();
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
}

// CIEDE2000 on 256 colours also shares the lists of candidates per RGB cell.
INSTANTIATE_TEST_SUITE_P(Metrics, SharedLookupTest,
                         testing::Values(LookupCase{2, ColorMetric::Cie94}, LookupCase{0, ColorMetric::Ciede2000},
                                         LookupCase{2, ColorMetric::Ciede2000}),
                         case_name);

// Every colour of whole 8 x 8 x 8 cubes, in order, so that nearly every miss starts from a
// neighbour's answer: on the 16 colours and on a few close colours, where many entries are
// too close to call by bounds alone.
TEST(NearestPaletteLookup, Ciede2000AnswersEveryColourOfWholeCubes) {
  Palette close;
  for (const std::uint32_t c : {0x404040u, 0x504848u, 0x485048u, 0x484850u, 0x585858u, 0x3C4450u, 0x7F7F7Fu}) {
    close.push_back(make_palette_entry(close.size(), c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, false));
  }
  for (const Palette* palette : {&palette_for_profile(0), static_cast<const Palette*>(&close)}) {
    const NearestPaletteLookup lookup(*palette, ColorMetric::Ciede2000);
    std::size_t mismatches = 0;
    for (std::uint32_t cube = 0; cube < 32768; cube += 1021) {
      const std::uint32_t low = ((cube & 31u) << 3) | (((cube >> 5) & 31u) << 11) | ((cube >> 10) << 19);
      for (std::uint32_t i = 0; i < 512; ++i) {
        const std::uint32_t packed = low | (i & 7u) | (((i >> 3) & 7u) << 8) | ((i >> 6) << 16);
        if (lookup.nearest_packed(packed) != nearest_palette_index_packed(packed, *palette, ColorMetric::Ciede2000) &&
            ++mismatches <= 5) {
          ADD_FAILURE() << "colour " << packed << " of a palette of " << palette->size();
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

Palette palette_of(const std::vector<std::uint32_t>& colors) {
  Palette palette;
  for (const std::uint32_t c : colors) {
    palette.push_back(make_palette_entry(7 * palette.size() + 2, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, false));
  }
  return palette;
}

// CIEDE2000 on palettes too long to estimate whole settles each 4 x 4 x 4 cell's candidates once:
// every colour of a stride of whole cells, visited forwards (most misses after the first in a
// cell find its list) and backwards, on the 256 colours and on custom palettes: close colours
// (cells with many candidates), repeats (ties), 33, 255 distinct and 300 entries.
TEST(NearestPaletteLookup, Ciede2000AnswersEveryColourOfStridedCells) {
  std::mt19937 rng(4096u);
  std::uniform_int_distribution<std::uint32_t> byte(0, 255);
  const auto random_colors = [&](std::size_t count, std::uint32_t mask, std::uint32_t base) {
    std::vector<std::uint32_t> colors;
    for (std::size_t i = 0; i < count; ++i) {
      colors.push_back(base + ((byte(rng) | (byte(rng) << 8) | (byte(rng) << 16)) & mask));
    }
    return colors;
  };
  std::vector<std::uint32_t> repeats = random_colors(40, 0xC0C0C0u, 0x202020u);
  repeats.insert(repeats.end(), repeats.begin(), repeats.begin() + 20);
  struct Case {
    const char* name;
    Palette palette;
    std::uint32_t stride;  // in cells of the 64 x 64 x 64
  };
  const Case cases[] = {
      {"256 colours", palette_for_profile(2), 1021},
      {"close colours", palette_of(random_colors(48, 0x1F1F1Fu, 0x604030u)), 587},
      {"repeats", palette_of(repeats), 997},
      {"33 entries", palette_of(random_colors(33, 0xFFFFFFu, 0)), 389},
      {"255 entries", palette_of(random_colors(255, 0xFFFFFFu, 0)), 2999},
      {"300 entries", palette_of(random_colors(300, 0xFFFFFFu, 0)), 4999},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> colors;
    for (std::uint32_t cell = c.stride / 2; cell < 64 * 64 * 64; cell += c.stride) {
      const std::uint32_t low = ((cell & 63u) << 2) | (((cell >> 6) & 63u) << 10) | ((cell >> 12) << 18);
      for (std::uint32_t i = 0; i < 64; ++i) {
        colors.push_back(low | (i & 3u) | (((i >> 2) & 3u) << 8) | ((i >> 4) << 16));
      }
    }
    std::vector<std::uint64_t> expected;
    for (const std::uint32_t p : colors) {
      expected.push_back(nearest_palette_index_packed(p, c.palette, ColorMetric::Ciede2000));
    }
    for (const bool forwards : {true, false}) {
      const NearestPaletteLookup lookup(c.palette, ColorMetric::Ciede2000);
      std::size_t mismatches = 0;
      for (std::size_t k = 0; k < colors.size(); ++k) {
        const std::size_t i = forwards ? k : colors.size() - 1 - k;
        if (lookup.nearest_packed(colors[i]) != expected[i] && ++mismatches <= 5) {
          ADD_FAILURE() << c.name << ": colour " << std::hex << colors[i];
        }
      }
      EXPECT_EQ(mismatches, 0u) << c.name << (forwards ? ", forwards" : ", backwards");
    }
  }
}

// Palette lengths around the switch from one-byte to two-byte table slots, with random colours
// (some repeated, so ties are exercised) and index fields that differ from positions. Repeats
// are dropped before the table width is chosen, so the longer palettes also come with distinct
// colours only.
TEST(NearestPaletteLookup, CustomPalettesOfEveryTableWidthMatchThePlainSearch) {
  std::mt19937 rng(77u);
  const std::vector<Rgbf> colors = probe_colors(3000);
  struct Shape {
    std::size_t length;
    std::uint32_t levels;  // mask of the channel bits that vary
  };
  constexpr std::uint32_t kCoarse = 0xE0E0E0u;  // coarse levels make repeats likely
  constexpr std::uint32_t kFine = 0xFFFFFFu;
  // 33 and 47: the shortest palettes searched by window, whose last vector block is part padding.
  for (const Shape shape : {Shape{1u, kCoarse}, Shape{2u, kCoarse}, Shape{33u, kFine}, Shape{47u, kFine},
                            Shape{254u, kCoarse}, Shape{255u, kCoarse}, Shape{256u, kCoarse}, Shape{300u, kCoarse},
                            Shape{255u, kFine}, Shape{256u, kFine}, Shape{300u, kFine}}) {
    const std::size_t length = shape.length;
    Palette palette;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t c = rng() & shape.levels;
      palette.push_back(make_palette_entry(1000 + 3 * i, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, false));
    }
    for (ColorMetric metric : {ColorMetric::Redmean, ColorMetric::Ciede2000}) {
      const NearestPaletteLookup lookup(palette, metric);
      for (const Rgbf& c : colors) {
        const std::uint64_t expected = nearest_palette_index(c, palette, metric);
        ASSERT_EQ(lookup.nearest(c), expected) << "length " << length << ", " << color_metric_label(metric);
        ASSERT_EQ(lookup.nearest(c), expected) << "length " << length << ", " << color_metric_label(metric);
      }
    }
  }
}

TEST(NearestPaletteLookup, EmptyAndCustomPalettes) {
  const NearestPaletteLookup empty(Palette{}, ColorMetric::Rgb);
  EXPECT_EQ(empty.nearest(Rgbf{0.3f, 0.3f, 0.3f}), 0u);

  const Palette custom = {make_palette_entry(40, 10, 10, 10, false), make_palette_entry(7, 250, 250, 250, false),
                          make_palette_entry(3, 250, 250, 250, false)};
  const NearestPaletteLookup lookup(custom, ColorMetric::Oklab);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lookup.nearest(Rgbf{0.9f, 0.9f, 0.9f}), 7u);
    EXPECT_EQ(lookup.nearest(Rgbf{0.1f, 0.0f, 0.0f}), 40u);
  }
  EXPECT_EQ(lookup.nearest_packed(0xFFFAFAFAu), 7u);  // the top byte is ignored
}

}  // namespace
}  // namespace quib
