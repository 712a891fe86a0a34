// The per-cell blocks of the converter (ranking, split test, background choice) against their plain
// forms on random sample lists: both palettes, every list length a cell can have and a few it
// cannot, and lists built to tie (equal counts, equal halves, equal scores).

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/convert/cell_blocks_plain.h"

namespace quib {
namespace {

// How a random list picks its indices.
enum class Draw {
  Any,        // anything in the palette: many distinct colours
  FewColors,  // two to four colours: equal counts everywhere
  Halves,     // one colour per half with strays: splits and near-splits
  Pairs,      // two colours, alternating: exact ties between them
};

std::vector<std::size_t> random_list(std::mt19937& rng, std::size_t length, std::size_t sw, std::size_t limit,
                                     Draw draw) {
  std::uniform_int_distribution<std::size_t> any(0, limit - 1);
  std::vector<std::size_t> few(2 + rng() % 3);
  for (std::size_t& c : few) {
    c = any(rng);
  }
  std::vector<std::size_t> list(length);
  for (std::size_t i = 0; i < length; ++i) {
    switch (draw) {
      case Draw::Any: list[i] = any(rng); break;
      case Draw::FewColors: list[i] = few[rng() % few.size()]; break;
      case Draw::Halves: list[i] = rng() % 5 == 0 ? any(rng) : few[(sw == 0 ? 0 : i / sw) % 2]; break;
      case Draw::Pairs: list[i] = few[i % 2]; break;
    }
  }
  return list;
}

constexpr Draw DRAWS[] = {Draw::Any, Draw::FewColors, Draw::Halves, Draw::Pairs};

TEST(RankedColorCounts, MatchesThePlainRankingOnRandomLists) {
  std::mt19937 rng(11);
  // Palette lengths of the outputs, and lists reaching past the palette (not counted) or past 256.
  const struct {
    std::size_t palette_length;
    std::size_t index_limit;
  } palettes[] = {{16, 16}, {256, 256}, {16, 40}, {256, 300}, {300, 300}};
  for (const auto& p : palettes) {
    for (Draw draw : DRAWS) {
      for (std::size_t length = 0; length <= 36; ++length) {
        // A ranking holds at most 32 colours: longer lists only with fewer distinct ones.
        if (length > 32 && draw == Draw::Any) {
          continue;
        }
        for (int round = 0; round < 8; ++round) {
          const std::vector<std::size_t> list = random_list(rng, length, 4, p.index_limit, draw);
          SCOPED_TRACE(testing::Message() << "palette " << p.palette_length << " limit " << p.index_limit
                                          << " draw " << static_cast<int>(draw) << " length " << length);
          ASSERT_EQ(ranked_color_counts(list, p.palette_length), plain::ranking(list, p.palette_length));
        }
      }
    }
  }
}

TEST(DetectGeometricMatch, MatchesThePlainHalvesOnRandomGrids) {
  std::mt19937 rng(5);
  const struct {
    std::size_t sw;
    std::size_t sh;
  } grids[] = {{2, 2}, {4, 4}, {4, 8}, {2, 4}, {4, 2}, {1, 4}, {4, 1}, {8, 4}, {3, 3}, {5, 3}, {0, 3}};
  const float tolerances[] = {0.0f, 0.3f, 0.3896f, 0.5f, 0.95f};
  for (std::size_t limit : {std::size_t{16}, std::size_t{256}, std::size_t{300}}) {
    for (const auto& g : grids) {
      for (Draw draw : DRAWS) {
        for (int round = 0; round < 40; ++round) {
          // Mostly the whole grid; now and then a list shorter or longer than it.
          const std::size_t length =
              round % 4 == 3 ? std::uniform_int_distribution<std::size_t>(0, 34)(rng) : g.sw * g.sh;
          const std::vector<std::size_t> list = random_list(rng, length, g.sw, limit, draw);
          const float tolerance = tolerances[round % std::size(tolerances)];
          SCOPED_TRACE(testing::Message() << "limit " << limit << " grid " << g.sw << " x " << g.sh << " draw "
                                          << static_cast<int>(draw) << " length " << length << " tolerance "
                                          << tolerance);
          ASSERT_EQ(detect_geometric_match(list, g.sw, g.sh, tolerance),
                    plain::geometric_match(list, g.sw, g.sh, tolerance));
        }
      }
    }
  }
}

TEST(SplitRuledOut, OnlyWhereNoSplitOfRankedColoursExists) {
  std::mt19937 rng(9);
  const struct {
    std::size_t sw;
    std::size_t sh;
  } grids[] = {{2, 2}, {4, 4}, {4, 8}, {2, 4}, {4, 2}, {1, 4}, {4, 1}, {3, 3}, {1, 1}};
  std::size_t ruled_out = 0;
  std::size_t cases = 0;
  for (std::size_t limit : {std::size_t{16}, std::size_t{256}}) {
    for (const auto& g : grids) {
      for (Draw draw : DRAWS) {
        for (int round = 0; round < 60; ++round) {
          const std::vector<std::size_t> list = random_list(rng, g.sw * g.sh, g.sw, limit, draw);
          // Ranked with a shorter palette now and then: the colours left out may split, but never
          // as a pair of ranked colours.
          const std::size_t palette_length = round % 5 == 4 ? limit / 2 : limit;
          const ColorRanking ranking = plain::ranking(list, palette_length);
          if (!split_ruled_out(ranking, g.sw, g.sh)) {
            continue;
          }
          ++ruled_out;
          for (float tolerance : {0.0f, 0.3f, 0.95f}) {
            const GeometricMatch match = plain::geometric_match(list, g.sw, g.sh, tolerance);
            const bool ranked_pair = match.kind != SplitKind::None && match.first < palette_length &&
                                     match.second < palette_length;
            ASSERT_FALSE(ranked_pair) << g.sw << " x " << g.sh << " draw " << static_cast<int>(draw)
                                      << " round " << round << " tolerance " << tolerance;
          }
        }
        cases += 60;
      }
    }
  }
  // Many-colour cells are the ones it is for: a good part of the random lists are ruled out.
  EXPECT_GT(ruled_out * 4, cases);
}

TEST(PairSteps, AddingEveryStepGivesTheBranchingSumBitForBit) {
  // Values of v around the ones the score meets, zeros of both signs and values the steps cancel.
  const float values[] = {0.0f, -0.0f, 0.28f, -0.12f, 0.12f, 0.08f, -0.24f, 1e-38f, -1e-38f, 0.7277f, 3.5f};
  for (std::uint8_t color_mode = 0; color_mode < 3; ++color_mode) {
    for (std::size_t f = 0; f < 24; ++f) {
      for (std::size_t x = 0; x < 24; ++x) {
        const PairSteps steps = pair_steps(f & 7, x & 7, color_mode < 2);
        for (float v : values) {
          float stepped = v;
          for (float step : steps.before) {
            stepped = stepped + step;
          }
          stepped = stepped + (color_mode < 2 && (f == 8 || x == 8) ? -0.06f : -0.0f);
          for (float step : steps.after) {
            stepped = stepped + step;
          }
          ASSERT_EQ(std::bit_cast<std::uint32_t>(stepped),
                    std::bit_cast<std::uint32_t>(plain::pair_adjustments(v, f, x, color_mode)))
              << "colour mode " << int{color_mode} << " f " << f << " x " << x << " v " << v;
        }
      }
    }
  }
}

TEST(ChooseBackground, TablesAndDirectScoreMatchThePlainScore) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> weight(0.0f, 1.2f);
  for (std::size_t profile_index = 0; profile_index < OUTPUT_PROFILE_COUNT; ++profile_index) {
    const OutputProfile& profile = OUTPUT_PROFILES[profile_index];
    const Palette& palette = palette_for_profile(profile.color_mode);
    for (int settings_round = 0; settings_round < 12; ++settings_round) {
      ConversionSettings settings;
      settings.use_ice = settings_round % 3 == 1;
      // Default weights, all zero (scores tie on shares alone) and random ones.
      if (settings_round % 4 == 1) {
        settings.render_style = {0, 0, 0, 0, 0, 0};
      } else if (settings_round % 4 >= 2) {
        settings.render_style = {weight(rng), weight(rng), weight(rng), weight(rng), weight(rng), weight(rng)};
      }
      const BackgroundScoring scoring(palette, profile.color_mode, profile.background_mode, settings);
      for (Draw draw : DRAWS) {
        for (int round = 0; round < 60; ++round) {
          // Now and then indices past the palette (and past the tables) reach the ranking.
          const std::size_t limit = round % 10 == 9 ? 300 : palette.size();
          const std::size_t length = 1 + rng() % 32;
          const std::vector<std::size_t> list = random_list(rng, length, 4, limit, draw);
          const ColorRanking ranking = plain::ranking(list, limit);
          // The top-ranked index as the converter passes it, or any index (bright ones, grey 8).
          const std::size_t fg = round % 3 == 2 ? rng() % std::min<std::size_t>(limit, 24) : top_ranked_index(ranking);
          const std::size_t expected =
              plain::background(ranking, palette, profile.color_mode, profile.background_mode, settings, fg);
          SCOPED_TRACE(testing::Message() << profile.label << " settings round " << settings_round << " draw "
                                          << static_cast<int>(draw) << " fg " << fg << " length " << length);
          ASSERT_EQ(choose_background_index(ranking, palette, profile.color_mode, profile.background_mode, settings,
                                            fg),
                    expected);
          ASSERT_EQ(scoring.choose(ranking, fg), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quib
