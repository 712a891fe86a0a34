// One settings file reader, chosen at build time by QUIB_FUZZ_FROM_JSON / QUIB_FUZZ_TO_JSON, on
// arbitrary text. Whatever reads successfully must write back and read again to the same value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "quibapp/settings_json/app_profile.h"
#include "quibapp/settings_json/saved_effect_presets_json.h"
#include "quibapp/settings_json/ui_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = quib::QUIB_FUZZ_FROM_JSON(text);
  if (!read) {
    QUIB_FUZZ_REQUIRE(!read.error().empty(), "a refusal says why");
    return 0;
  }
  const auto written = quib::QUIB_FUZZ_TO_JSON(read.value());
  QUIB_FUZZ_REQUIRE(written.has_value(), "every value read can be written");
  const auto reread = quib::QUIB_FUZZ_FROM_JSON(written.value());
  QUIB_FUZZ_REQUIRE(reread.has_value(), "a written document reads back");
  QUIB_FUZZ_REQUIRE(reread.value() == read.value(), "a written document reads back to the same value");
  return 0;
}
