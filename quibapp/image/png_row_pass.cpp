#include "quibapp/image/png_row_pass.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "quibapp/image/png_filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib {
namespace {

// A row is done in pieces of this many pixels; the thread on the row below follows one piece behind.
constexpr std::size_t kPiecePixels = 512;

// Rows in flight: the row being written, the row above it (read by the other thread) and the one
// above that (still being expanded while the next row starts).
constexpr std::size_t kRingRows = 3;

void pause_briefly() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// How far one thread has come: y * stride + the end of its last finished piece in row y (the
// filtered rows of an image within the size limit stay far below 2^32 bytes).
using Progress = std::atomic<std::uint32_t>;

void wait_for(const Progress& other, std::uint32_t needed) {
  for (int spins = 0;; ++spins) {
    const std::uint32_t seen = other.load(std::memory_order_acquire);
    if (seen >= needed) return;
    if (spins < 64) {
      pause_briefly();
    } else {
      // The other thread is slow or not running (a busy machine): sleep until it moves on.
      other.wait(seen, std::memory_order_acquire);
    }
  }
}

void publish(Progress& mine, std::uint32_t done) {
  mine.store(done, std::memory_order_release);
  mine.notify_one();
}

struct Pass {
  const PngRows& rows;
  const RowExpander& expander;
  std::uint8_t* rgba;
  std::uint8_t* ring;         // kRingRows rows of unfiltered samples
  const std::uint8_t* zeros;  // the row above the first

  // Rows first, first + step, ...; `mine` and `other` are null when one thread does every row.
  void run(std::uint32_t first, std::uint32_t step, Progress* mine, const Progress* other) const {
    const std::size_t row_bytes = rows.row_bytes;
    const auto pixel_bytes = static_cast<std::size_t>(rows.pixel_bytes);
    const std::size_t piece = kPiecePixels * pixel_bytes;
    for (std::uint32_t y = first; y < rows.height; y += step) {
      const std::uint8_t* in = rows.filtered + std::size_t{y} * rows.stride();
      // Read once: in the shared layout the row below may write its pixels over it.
      const std::uint8_t filter = in[0];
      std::uint8_t* out = ring + (y % kRingRows) * row_bytes;
      const std::uint8_t* prior = y == 0 ? zeros : ring + ((y - 1) % kRingRows) * row_bytes;
      std::uint8_t* rgba_row = rgba + std::size_t{y} * rows.width * 4;
      for (std::size_t begin = 0; begin < row_bytes;) {
        const std::size_t end = std::min(begin + piece, row_bytes);
        if (other && y > 0) wait_for(*other, static_cast<std::uint32_t>((y - 1) * rows.stride() + end));
        unfilter_png_span(filter, in + 1, out, prior, begin, end, rows.pixel_bytes);
        if (mine) publish(*mine, static_cast<std::uint32_t>(y * rows.stride() + end));
        expander.expand(out + begin, rgba_row + begin / pixel_bytes * 4, (end - begin) / pixel_bytes);
        begin = end;
      }
    }
  }
};

}  // namespace

std::optional<std::uint8_t> unknown_png_filter(const PngRows& rows) {
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const std::uint8_t filter = rows.filtered[std::size_t{y} * rows.stride()];
    if (filter > 4) return filter;
  }
  return std::nullopt;
}

bool unfilter_and_expand_png_rows(const PngRows& rows, const RowExpander& expander, std::uint8_t* rgba,
                                  int threads) {
  std::vector<std::uint8_t> buffers;
  try {
    buffers.resize((kRingRows + 1) * rows.row_bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const Pass pass{rows, expander, rgba, buffers.data(), buffers.data() + kRingRows * rows.row_bytes};
  if (threads > 1 && rows.height > 1) {
    Progress done[2] = {0, 0};
    std::thread odd_rows;
    try {
      odd_rows = std::thread([&] { pass.run(1, 2, &done[1], &done[0]); });
    } catch (const std::system_error&) {
      // No second thread to be had: one does it all.
    }
    if (odd_rows.joinable()) {
      pass.run(0, 2, &done[0], &done[1]);
      odd_rows.join();
      return true;
    }
  }
  pass.run(0, 1, nullptr, nullptr);
  return true;
}

}  // namespace quib
