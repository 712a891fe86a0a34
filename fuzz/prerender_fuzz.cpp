// The pre-render pipeline with settings from a fuzzed profile document and a small fuzzed image.
// Input layout: one byte each for width and height (1..24), width * height * 4 RGBA bytes, then the
// profile document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "quibcore/prerender/preprocess.h"
#include "quibcore/prerender/row_bands.h"
#include "quibapp/settings_json/app_profile.h"

namespace {

constexpr std::size_t kMaxSide = 24;

bool same_alpha(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  for (std::size_t i = 3; i < a.size(); i += 4) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto width = static_cast<std::uint32_t>(1 + data[0] % kMaxSide);
  const auto height = static_cast<std::uint32_t>(1 + data[1] % kMaxSide);
  const std::size_t byte_count = std::size_t{width} * height * 4;
  if (size < 2 + byte_count) return 0;
  const std::span<const std::uint8_t> rgba(data + 2, byte_count);
  const std::string_view text(reinterpret_cast<const char*>(data + 2 + byte_count), size - 2 - byte_count);

  const quib::Result<quib::AppProfile> profile = quib::app_profile_from_json(text);
  if (!profile) return 0;

  // One worker: the fuzzer measures the filters, not thread start-up.
  static const bool single_worker = (quib::set_prerender_worker_count(1), true);
  (void)single_worker;

  const quib::PixelBytes out = quib::preprocess_source_rgba(width, height, rgba, profile.value().settings);
  QUIB_FUZZ_REQUIRE(out.size() == byte_count, "the prepared image has the input's size");
  QUIB_FUZZ_REQUIRE(same_alpha(out, rgba), "the pipeline keeps alpha");

  // A buffer one row short is malformed and comes back unchanged.
  if (height > 1) {
    const std::span<const std::uint8_t> short_rgba = rgba.first(byte_count - std::size_t{width} * 4);
    const quib::PixelBytes copy =
        quib::preprocess_source_rgba(width, height, short_rgba, profile.value().settings);
    QUIB_FUZZ_REQUIRE(std::equal(copy.begin(), copy.end(), short_rgba.begin(), short_rgba.end()),
                      "a short buffer comes back unchanged");
  }
  return 0;
}
