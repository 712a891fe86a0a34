// The outline pass's threshold sums (the lane-wise scan, and the same scan split between two
// threads with guessed binades) and its block maxima against the plain loops, bit for bit, on both
// vector paths.
// Input layout: width (2 bytes, 1..5000), height (2 bytes, 1..5000), peak choice, value kind, split
// order, then the bytes the map's values are made from (repeated to fill it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/differential.h"
#include "quibcore/prerender/outline_simd.h"
#include "quibcore/prerender/outline_simd_plain.h"
#include "quibcore/util/worker_pool.h"

namespace {

// Sums reach 2 and more (where the lanes take over) within a chunk of 4096 values; maps of up to
// 2^15 values cross several chunks and binades.
constexpr std::size_t MAX_VALUES = std::size_t{1} << 15;

// The edge map's peak: its usual values, a random one above the pass's cut-off of 0.00001, or one
// below most values, so that many clamp to 1.
float peak_from(std::uint8_t choice, std::uint8_t extra) {
  switch (choice % 6) {
    case 0: return 2.0f;
    case 1: return 1.0f;
    case 2: return 255.0f;
    case 3: return 0.00002f + static_cast<float>(extra) / 16.0f;
    case 4: return 0.03125f;
    default: return 3.0f;
  }
}

void require_same_sums(quib::EdgeSums fast, quib::EdgeSums plain, const std::string& what) {
  const float got[2] = {fast.sum, fast.sum_sq};
  const float want[2] = {plain.sum, plain.sum_sq};
  quib::fuzz::require_same_floats(got, want, what + " (sum, sum of squares)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  const int w = in.in_range(1, 5000);
  const int h = std::min(in.in_range(1, 5000), std::max(1, static_cast<int>(MAX_VALUES) / w));
  const std::uint8_t peak_choice = in.byte();
  const float peak = peak_from(peak_choice, in.byte());
  const auto kind = static_cast<quib::fuzz::ValueKind>(in.byte() % quib::fuzz::VALUE_KIND_COUNT);
  const std::uint8_t order = in.byte() % 3;
  const quib::fuzz::Tiles tiles(in.rest());

  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<float> raw(n);
  // Edge maps are never NaN; the sums' fast forms rely on it. Negative values clamp to 0.
  for (std::size_t i = 0; i < n; ++i) raw[i] = quib::fuzz::value_at(tiles, i, kind);

  const quib::EdgeSums plain = quib::plain::edge_sums(raw, peak);
  const std::size_t blocks = static_cast<std::size_t>((w + quib::OUTLINE_BLOCK - 1) / quib::OUTLINE_BLOCK);
  std::vector<float> plain_maxima(blocks * static_cast<std::size_t>(h));
  quib::plain::block_maxima(raw.data(), w, h, plain_maxima.data());

  const std::string what = std::to_string(w) + "x" + std::to_string(h) + ", peak " + std::to_string(peak);
  quib::fuzz::on_each_prerender_path(2, [&](const std::string& path) {
    std::vector<float> maxima(plain_maxima.size(), -1.0f);
    require_same_sums(quib::scan_edge_map(raw.data(), w, h, peak, maxima.data()), plain,
                      "scan_edge_map " + what + ", " + path);
    quib::fuzz::require_same_floats(maxima, plain_maxima, "scan_edge_map's block maxima " + what + ", " + path);
    require_same_sums(quib::scan_edge_map(raw.data(), w, h, peak, nullptr), plain,
                      "scan_edge_map without maxima " + what + ", " + path);

    std::vector<float> direct(plain_maxima.size(), -1.0f);
    quib::block_maxima(raw.data(), w, h, direct.data());
    quib::fuzz::require_same_floats(direct, plain_maxima, "block_maxima " + what + ", " + path);

    // The split scan's parts in either order, or at the same time on two threads.
    std::vector<float> split_maxima(plain_maxima.size(), -1.0f);
    quib::SplitEdgeScan scan(raw.data(), w, h, peak, split_maxima.data());
    if (order == 0) {
      scan.first_part();
      scan.second_part();
    } else if (order == 1) {
      scan.second_part();
      scan.first_part();
    } else {
      quib::run_parallel_tasks(2, 2, [&](int part) { part == 0 ? scan.first_part() : scan.second_part(); });
    }
    const std::string split = what + ", " + path + ", parts " +
                              (order == 0 ? "in order" : order == 1 ? "second first" : "on two threads");
    require_same_sums(scan.finish(), plain, "SplitEdgeScan " + split);
    quib::fuzz::require_same_floats(split_maxima, plain_maxima, "SplitEdgeScan's block maxima " + split);
  });
  return 0;
}
