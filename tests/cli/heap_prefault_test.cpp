#include "quibcli/heap_prefault.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "quibgui/app/image/image_decode.h"

namespace quib {
namespace {

TEST(HeapPrefault, SizesTheBlockFromTheImageUpToTheLimit) {
  constexpr std::size_t kSlack = std::size_t{4} << 20;
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t bytes;
  };
  const Case cases[] = {
      {5120, 2880, std::size_t{5120} * 2880 * 4 * 4 + kSlack},
      {1, 1, 16 + kSlack},
      {8192, 4096, kImageAllocationLimit},  // 4 x 128 MiB and the slack would pass it
      {16384, 8192, kImageAllocationLimit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefault_bytes_for(c.width, c.height), c.bytes) << c.width << "x" << c.height;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator has no mallopt settings: quibconvert then runs without prefaulting.
TEST(HeapPrefault, DoesNothingWhereTheAllocatorCannotKeepFreedMemory) {
  ASSERT_FALSE(keep_freed_memory_on_heap());
  HeapPrefault prefault(std::size_t{3} << 20);
  EXPECT_EQ(prefault.wait_until_mapped(), 0u);
}
#else
// Process-wide, but harmless to the other tests of this binary: freed memory is only kept.
TEST(HeapPrefault, MapsTheWholeBlockWhenLeftToFinish) {
  ASSERT_TRUE(keep_freed_memory_on_heap());
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::size_t bytes : {std::size_t{1}, page, std::size_t{3} << 20, (std::size_t{9} << 20) + 123}) {
    HeapPrefault prefault(bytes);
    const std::size_t mapped = prefault.wait_until_mapped();
    // Only whole pages inside the block are mapped: at most one page short at either end.
    EXPECT_LE(mapped, bytes) << bytes;
    EXPECT_GE(mapped + 2 * page, bytes) << bytes;
    EXPECT_EQ(mapped % page, 0u) << bytes;
  }
}
#endif

}  // namespace
}  // namespace quib
