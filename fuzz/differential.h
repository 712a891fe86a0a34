#pragma once
// Shared parts of the differential fuzz targets, which run a fast kernel and its plain form on the
// same fuzzed input and stop at the first difference: a reader of the input's leading bytes (sizes,
// radii, modes), values spread over any number of elements from the bytes that remain, and the
// bit-for-bit comparisons.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/row_bands.h"

namespace quib::fuzz {

// Reads the input front to back; past its end every byte reads as 0, so any input is usable.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : std::uint8_t{0}; }
  std::uint32_t u16() { return static_cast<std::uint32_t>(byte()) | static_cast<std::uint32_t>(byte()) << 8; }
  // A value in [lo, hi] from one byte (two when the range needs them).
  int in_range(int lo, int hi) {
    const auto span = static_cast<std::uint32_t>(hi - lo) + 1;
    const std::uint32_t raw = span > 256 ? u16() : byte();
    return lo + static_cast<int>(raw % span);
  }
  bool flag() { return (byte() & 1) != 0; }
  // The bytes not read yet.
  std::span<const std::uint8_t> rest() const {
    return at_ < size_ ? std::span<const std::uint8_t>(data_ + at_, size_ - at_) : std::span<const std::uint8_t>();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The bytes of `bytes` repeated as often as needed, so a short input fills a large image: byte(i)
// is bytes[i mod size], or a fixed pseudo-random byte when there are none.
class Tiles {
 public:
  explicit Tiles(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte(std::size_t i) const {
    if (bytes_.empty()) {
      return static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    return bytes_[i % bytes_.size()];
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Ways to make the floats of a map from its bytes, each good at a different kind of fault.
enum class ValueKind : std::uint8_t {
  Unit,         // b / 255: the pre-render's pixel values
  Mixed,        // 16-bit fractions, every fourth scaled by 900: running sums that round often
  Dyadic,       // multiples of 1/64 around 0: many exact ties and half-way sums
  Sparse,       // mostly zero with occasional spikes
  Bits,         // any finite float from four bytes
};
inline constexpr int VALUE_KIND_COUNT = 5;

// Value i of a map of the given kind.
inline float value_at(const Tiles& tiles, std::size_t i, ValueKind kind) {
  switch (kind) {
    case ValueKind::Unit: return static_cast<float>(tiles.byte(i)) / 255.0f;
    case ValueKind::Mixed: {
      const std::uint32_t v = tiles.byte(2 * i) | static_cast<std::uint32_t>(tiles.byte(2 * i + 1)) << 8;
      return static_cast<float>(v) / 65536.0f * ((v & 3u) == 0 ? 900.0f : 1.0f) - 0.25f;
    }
    case ValueKind::Dyadic: return static_cast<float>(tiles.byte(i)) / 64.0f - 2.0f;
    case ValueKind::Sparse: {
      const std::uint8_t b = tiles.byte(i);
      return b < 224 ? 0.0f : static_cast<float>(b - 223) / 8.0f;
    }
    case ValueKind::Bits: {
      std::uint32_t bits = 0;
      for (std::size_t k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(tiles.byte(4 * i + k)) << (8 * k);
      const float v = std::bit_cast<float>(bits);
      return std::isfinite(v) ? v : 0.0f;
    }
  }
  return 0.0f;
}

// Equal as the kernels promise: the same bits, except that any two NaNs match (a NaN's payload
// depends on which operand carried it, which the plain forms do not pin down).
inline bool same_float(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "differential fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Stops with the first differing element of two float arrays, naming the case.
inline void require_same_floats(std::span<const float> fast, std::span<const float> plain, const std::string& what) {
  if (fast.size() != plain.size()) {
    fail(what + ": " + std::to_string(fast.size()) + " values where the plain form has " +
         std::to_string(plain.size()));
  }
  for (std::size_t i = 0; i < fast.size(); ++i) {
    if (!same_float(fast[i], plain[i])) {
      char line[160];
      std::snprintf(line, sizeof line, ": value %zu is %.9g (0x%08x), the plain form gives %.9g (0x%08x)", i,
                    static_cast<double>(fast[i]), std::bit_cast<std::uint32_t>(fast[i]),
                    static_cast<double>(plain[i]), std::bit_cast<std::uint32_t>(plain[i]));
      fail(what + line);
    }
  }
}

// The same for arrays of records made of floats (pixels, colours).
template <class T>
void require_same_records(std::span<const T> fast, std::span<const T> plain, const std::string& what) {
  static_assert(sizeof(T) % sizeof(float) == 0, "records of floats only");
  constexpr std::size_t per = sizeof(T) / sizeof(float);
  require_same_floats({reinterpret_cast<const float*>(fast.data()), fast.size() * per},
                      {reinterpret_cast<const float*>(plain.data()), plain.size() * per}, what);
}

// Runs fn(what) with `workers` pre-render threads on the baseline vector paths and then on the wide
// ones (where the processor has them), `what` naming the path; restores the defaults after.
template <class Fn>
void on_each_prerender_path(int workers, const Fn& fn) {
  set_prerender_worker_count(workers);
  for (const bool wide : {false, true}) {
    set_wide_vectors_allowed(wide);
    if (wide && !wide_vectors_enabled()) break;
    fn(std::to_string(workers) + (workers == 1 ? " thread, " : " threads, ") +
       (wide ? "wide vectors" : "baseline vectors"));
  }
  set_wide_vectors_allowed(true);
  set_prerender_worker_count(0);
}

}  // namespace quib::fuzz
