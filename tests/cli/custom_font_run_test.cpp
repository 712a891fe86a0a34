// A bank given with --font goes with the render job to the converter and on to the output: the
// XBIN embeds it and the PNG is drawn with it.

#include <gtest/gtest.h>

#include <string>

#include "tests/app/custom_font_test_support.h"
#include "tests/cli/cli_test_support.h"

namespace quib {
namespace {

TEST(QuibconvertFont, TheGivenBankReachesTheXbinAndThePng) {
  testing::ScratchDir dir;
  const FontBank bank = testing::inverted_builtin_bank();
  testing::write_file(dir / "inverted.fnt", testing::Bytes(bank.begin(), bank.end()));
  const std::string picture = testing::write_png(dir / "picture.png", testing::test_picture(48, 64)).string();
  const std::string font = (dir / "inverted.fnt").string();

  for (const char* out : {"art.xb", "art.png"}) {
    const testing::CliRun run = testing::run_cli({"-m", "4", "--font", font, "-c", "6", picture, "-o", (dir / out).string()});
    ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
  }
  testing::expect_saved_with_bank(dir / "art.xb", dir / "art.png", bank);
}

}  // namespace
}  // namespace quib
