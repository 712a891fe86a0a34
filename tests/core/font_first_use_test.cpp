#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "quibcore/fonts/cp437_font.h"
#include "quibcore/fonts/glyph_templates.h"
#include "quibcore/fonts/protected_font.h"

namespace quib {
namespace {

struct Seen {
  const FontBank* cp437 = nullptr;
  const FontBank* mode4 = nullptr;
  const GlyphTemplates* cp437_templates = nullptr;
  const GlyphTemplates* mode4_templates = nullptr;
  bool complete = false;
};

// What a reader must see of each table: the last entries written by its builder.
bool tables_complete(const Seen& s) {
  const FontBank& mode4 = *s.mode4;
  const bool ellipse = mode4[0xAF * 16] == 0x7E && mode4[0xAF * 16 + 1] == 0xFF && mode4[0xAF * 16 + 15] == 0x7E;
  const bool cp437 = (*s.cp437)[0xDB * 16 + 15] == 0xFF && (*s.cp437)[0x01 * 16 + 2] == 0x7E;
  const auto last16 = compute_glyph_template<4, 4>(mode4, 0xFF);
  const auto last32 = compute_glyph_template<4, 8>(*s.cp437, 0xFF);
  return ellipse && cp437 && s.mode4_templates->grid16[0xFF] == last16 &&
         s.cp437_templates->grid32[0xFF] == last32 && s.cp437_templates->quad[0xDB][3] == 1.0f &&
         s.mode4_templates->quad[0xA1][0] == 1.0f;
}

// Runs in a fresh process (see below), so the threads here are the very first users.
int race_first_use() {
  constexpr int THREADS = 8;
  std::latch start(THREADS);
  std::vector<Seen> seen(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      Seen& s = seen[static_cast<std::size_t>(t)];
      start.arrive_and_wait();
      // Half the threads go for the derived tables first, so builders nest in both orders.
      if (t % 2 == 0) {
        s.mode4_templates = &xbin_custom_glyph_templates();
        s.cp437_templates = &cp437_glyph_templates();
        s.mode4 = &xbin_custom_font_8x16();
        s.cp437 = &cp437_font_8x16();
      } else {
        s.cp437 = &cp437_font_8x16();
        s.mode4 = &xbin_custom_font_8x16();
        s.cp437_templates = &cp437_glyph_templates();
        s.mode4_templates = &xbin_custom_glyph_templates();
      }
      s.complete = tables_complete(s);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Seen& s : seen) {
    const Seen& first = seen.front();
    if (!s.complete || s.cp437 != first.cp437 || s.mode4 != first.mode4 ||
        s.cp437_templates != first.cp437_templates || s.mode4_templates != first.mode4_templates) {
      return 1;
    }
  }
  return 0;
}

TEST(FontTablesFirstUse, ConcurrentFirstCallersShareOneCompleteBuild) {
  // The threadsafe style re-executes the test binary for the statement, so no earlier test of
  // this process has built the tables yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(race_first_use()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quib
