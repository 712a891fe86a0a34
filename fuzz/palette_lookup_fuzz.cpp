// The cached nearest-palette search (remembered answers, neighbouring colours' answers as first
// guesses, bounds that rule entries out, CIEDE2000 cell lists) against the plain walk over the
// palette, for every metric, on the 16- and 256-colour palettes and on fuzzed ones, with lookups
// from two threads at once.
// Input layout: palette choice (16, 256, or a custom one whose length follows as 2 bytes, 1..300),
// metric, then a custom palette's entries (three bytes each) and the colours asked for (three bytes
// each); when the input is too short for both, the colours are read from the palette's bytes too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "fuzz/differential.h"
#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/model/enums.h"
#include "quibcore/util/worker_pool.h"

namespace {

// At most this many colours asked for per input, each with its six neighbours.
constexpr std::size_t MAX_QUERIES = 96;

quib::Palette custom_palette(std::size_t length, const quib::fuzz::Tiles& tiles) {
  quib::Palette palette;
  for (std::size_t i = 0; i < length; ++i) {
    palette.push_back(quib::make_palette_entry(i, tiles.byte(3 * i), tiles.byte(3 * i + 1), tiles.byte(3 * i + 2),
                                               false));
  }
  return palette;
}

std::string describe(std::uint32_t packed) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(packed));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte() % 3;
  const std::size_t custom_length = choice == 2 ? static_cast<std::size_t>(in.in_range(1, 300)) : 0;
  const auto metric = static_cast<quib::ColorMetric>(in.byte() % quib::COLOR_METRIC_COUNT);
  const std::span<const std::uint8_t> rest = in.rest();
  const quib::fuzz::Tiles tiles(rest);

  const quib::Palette palette = choice == 0   ? quib::vga16_palette()
                                : choice == 1 ? quib::ansi256_palette()
                                              : custom_palette(custom_length, tiles);
  // Colours asked for: every three bytes, and the six colours one step away in each channel, so
  // that misses start from an answer already known nearby.
  std::vector<std::uint32_t> asked;
  const std::size_t first = rest.size() >= 3 * custom_length + 3 ? 3 * custom_length : 0;
  for (std::size_t i = first; i + 3 <= rest.size() && asked.size() < 7 * MAX_QUERIES; i += 3) {
    const std::array<std::uint8_t, 3> c = {rest[i], rest[i + 1], rest[i + 2]};
    asked.push_back(quib::pack_rgb(c[0], c[1], c[2]));
    for (int channel = 0; channel < 3; ++channel) {
      for (int step : {-1, 1}) {
        std::array<std::uint8_t, 3> near = c;
        near[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(near[static_cast<std::size_t>(channel)] + step);
        asked.push_back(quib::pack_rgb(near[0], near[1], near[2]));
      }
    }
  }

  const std::string what = std::string(choice == 0 ? "VGA palette" : choice == 1 ? "256-colour palette" : "custom palette of ") +
                           (choice == 2 ? std::to_string(custom_length) : std::string()) + ", " +
                           std::string(quib::color_metric_label(metric));
  std::vector<std::uint64_t> plain(asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    plain[i] = quib::nearest_palette_index_packed(asked[i], palette, metric);
  }

  // One lookup asked in order, and one asked by two threads at once, each from its own end.
  const quib::NearestPaletteLookup lookup(palette, metric);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const std::uint64_t got = lookup.nearest_packed(asked[i]);
    if (got != plain[i]) {
      quib::fuzz::fail(what + ": the lookup gives " + std::to_string(got) + " for " + describe(asked[i]) +
                       ", the plain search " + std::to_string(plain[i]) + " (colour " + std::to_string(i) + ")");
    }
  }
  const quib::NearestPaletteLookup shared(palette, metric);
  std::vector<std::uint64_t> got(asked.size());
  quib::run_parallel_tasks(2, 2, [&](int task) {
    for (std::size_t k = 0; k < asked.size(); ++k) {
      const std::size_t i = task == 0 ? k : asked.size() - 1 - k;
      got[i] = shared.nearest_packed(asked[i]);
    }
  });
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (got[i] != plain[i]) {
      quib::fuzz::fail(what + ", two threads: the lookup gives " + std::to_string(got[i]) + " for " +
                       describe(asked[i]) + ", the plain search " + std::to_string(plain[i]));
    }
  }
  // Float colours, a few outside 0..1, go through the same quantisation on both sides.
  for (std::size_t i = first; i + 6 <= rest.size() && i < first + 6 * 64; i += 6) {
    const auto channel = [&](std::size_t k) {
      return static_cast<float>(rest[i + 2 * k] | rest[i + 2 * k + 1] << 8) / 59578.0f - 0.05f;
    };
    const quib::Rgbf colour{channel(0), channel(1), channel(2)};
    const std::uint64_t want = quib::nearest_palette_index(colour, palette, metric);
    if (lookup.nearest(colour) != want) {
      quib::fuzz::fail(what + ": the lookup and the plain search differ on the float colour (" +
                       std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " + std::to_string(colour.b) +
                       ")");
    }
  }
  return 0;
}
