// One image decoder, chosen at build time by QUIB_FUZZ_DECODER, on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_decoders.h"

#ifdef QUIB_FUZZ_PNG_CHECKSUMS
#include <zlib.h>

namespace {

// libpng refuses a chunk whose CRC does not match, so almost every mutation would end there. Each
// input is decoded twice: as it is, and with the CRC of every complete chunk made right.
std::vector<std::uint8_t> with_png_checksums(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> fixed(data, data + size);
  std::size_t at = 8;
  while (size >= at && size - at >= 12) {
    const std::size_t length = std::size_t{fixed[at]} << 24 | std::size_t{fixed[at + 1]} << 16 |
                               std::size_t{fixed[at + 2]} << 8 | fixed[at + 3];
    if (length > size - at - 12) break;
    const auto crc = static_cast<std::uint32_t>(crc32(0, fixed.data() + at + 4, static_cast<uInt>(length + 4)));
    std::uint8_t* out = fixed.data() + at + 8 + length;
    out[0] = static_cast<std::uint8_t>(crc >> 24);
    out[1] = static_cast<std::uint8_t>(crc >> 16);
    out[2] = static_cast<std::uint8_t>(crc >> 8);
    out[3] = static_cast<std::uint8_t>(crc);
    at += 12 + length;
  }
  return fixed;
}

}  // namespace
#endif

namespace {

void decode_and_check(const std::uint8_t* data, std::size_t size) {
  const quib::Result<quib::RgbaImage> image = quib::QUIB_FUZZ_DECODER(quib::ImageBytes(data, size));
  if (!image) {
    QUIB_FUZZ_REQUIRE(!image.error().empty(), "a refusal says why");
    return;
  }
  const quib::RgbaImage& decoded = image.value();
  QUIB_FUZZ_REQUIRE(decoded.width > 0 && decoded.height > 0, "a decoded image has pixels");
  QUIB_FUZZ_REQUIRE(decoded.rgba.size() == decoded.byte_count(), "the buffer holds width * height RGBA pixels");
  QUIB_FUZZ_REQUIRE(decoded.byte_count() <= quib::kImageAllocationLimit, "the pixels stay within the limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_and_check(data, size);
#ifdef QUIB_FUZZ_PNG_CHECKSUMS
  const std::vector<std::uint8_t> fixed = with_png_checksums(data, size);
  decode_and_check(fixed.data(), fixed.size());
#endif
  return 0;
}
