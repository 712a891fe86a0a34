// One image decoder, chosen at build time by QUIB_FUZZ_DECODER, on arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "quibgui/app/image/image_decode.h"
#include "quibgui/app/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quib::Result<quib::RgbaImage> image = quib::QUIB_FUZZ_DECODER(quib::ImageBytes(data, size));
  if (!image) {
    QUIB_FUZZ_REQUIRE(!image.error().empty(), "a refusal says why");
    return 0;
  }
  const quib::RgbaImage& decoded = image.value();
  QUIB_FUZZ_REQUIRE(decoded.width > 0 && decoded.height > 0, "a decoded image has pixels");
  QUIB_FUZZ_REQUIRE(decoded.rgba.size() == decoded.byte_count(), "the buffer holds width * height RGBA pixels");
  QUIB_FUZZ_REQUIRE(decoded.byte_count() <= quib::kImageAllocationLimit, "the pixels stay within the limit");
  return 0;
}
