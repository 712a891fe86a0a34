/*
 * Cuts a count of independent items into contiguous bands and runs them on the worker pool. The
 * number of bands is capped by a process-wide worker setting. Pixel ranges are first grouped into
 * 65536-pixel blocks, so they reuse the same band split.
 */
#include "quibcore/prerender/row_bands.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "quibcore/util/worker_pool.h"

namespace quib {
namespace {

std::atomic<int> configured_workers{0};

}  // namespace

void set_prerender_worker_count(int workers) {
  // A negative count is stored as 0, which selects the hardware default.
  configured_workers.store(std::max(workers, 0));
}

int prerender_worker_count() {
  const int configured = configured_workers.load();
  if (configured > 0) {
    return configured;
  }
  // hardware_concurrency may report 0 when unknown, so at least one worker is kept.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void for_each_band(int count, int min_band, const std::function<void(int, int)>& fn) {
  if (count <= 0) {
    return;
  }
  // With count 100, min_band 4 and 8 workers, 100 / 4 = 25 is clamped to 8 bands.
  const int bands = std::clamp(count / std::max(min_band, 1), 1, prerender_worker_count());
  if (bands == 1) {
    fn(0, count);
    return;
  }
  // Band b covers [count·b / bands, count·(b + 1) / bands): the split depends only on the count.
  run_parallel_tasks(bands, bands, [&](int band) {
    const int begin = static_cast<int>(static_cast<long long>(count) * band / bands);
    const int end = static_cast<int>(static_cast<long long>(count) * (band + 1) / bands);
    fn(begin, end);
  });
}

void for_each_pixel_range(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn) {
  constexpr std::size_t BLOCK = std::size_t{1} << 16;
  // Rounds up, so a short last block still counts. With min_band 2, fewer than four blocks run
  // inline.
  const int blocks = static_cast<int>((count + BLOCK - 1) / BLOCK);
  for_each_band(blocks, 2, [&](int b0, int b1) {
    // The last range ends at count, since the final block may be short.
    fn(static_cast<std::size_t>(b0) * BLOCK, std::min(count, static_cast<std::size_t>(b1) * BLOCK));
  });
}

}  // namespace quib
