// The store of image-sized working memory: blocks come back for requests of their size class,
// the store keeps no more than its limit, and buffers from it read and write like any other.

#include "quibcore/util/image_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "quibcore/util/rgba_image.h"

namespace quib {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

TEST(ImageMemory, LargeBlocksComeBackForTheirSizeClassAndAreWritable) {
  release_image_memory();
  struct Case {
    std::size_t first, second;
    bool shared;
  };
  // 1080p RGBA and a 1080p float plane share a class; a request far larger or smaller does not
  // take a block it would waste or overrun.
  const Case cases[] = {{1920 * 1080 * 4, 1920 * 1080 * 4, true},
                        {8 * MiB, 1920 * 1080 * 4, true},
                        {8 * MiB, 16 * MiB, false},
                        {16 * MiB, 4 * MiB, false},
                        {3 * MiB, 3 * MiB + 1, true}};
  for (const Case& c : cases) {
    release_image_memory();
    void* a = acquire_image_memory(c.first);
    // Every byte of the request can be written and read back.
    std::memset(a, 0xA5, c.first);
    EXPECT_EQ(static_cast<unsigned char*>(a)[c.first - 1], 0xA5);
    if (kImageBlocksMapped) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % kImageBlockGrain, 0u)
          << "large blocks start on a huge page";
    }
    return_image_memory(a, c.first);
    if (!kImageBlocksMapped) {
      // The sanitizer builds keep nothing: a use after return must reach freed memory.
      EXPECT_EQ(image_memory_stats().kept_bytes, 0u);
      continue;
    }
    EXPECT_GE(image_memory_stats().kept_bytes, c.first);
    void* b = acquire_image_memory(c.second);
    EXPECT_EQ(a == b, c.shared) << c.first << " then " << c.second;
    std::memset(b, 0x5A, c.second);
    return_image_memory(b, c.second);
  }
  release_image_memory();
  EXPECT_EQ(image_memory_stats().kept_bytes, 0u);
  EXPECT_EQ(image_memory_stats().kept_blocks, 0u);
}

// A larger kept block serving a smaller request comes back with the smaller size: its tail must
// not stay mapped with nothing left to free it.
TEST(ImageMemory, ALargerBlockServingASmallerRequestGivesUpItsTail) {
  if (!kImageBlocksMapped) GTEST_SKIP() << "the sanitizer builds keep no blocks";
  release_image_memory();
  void* a = acquire_image_memory(10 * MiB);
  return_image_memory(a, 10 * MiB);
  void* b = acquire_image_memory(8 * MiB);
  ASSERT_EQ(a, b) << "a block up to a quarter larger serves the request";
  unsigned char resident[(2 * MiB) / 4096];
  errno = 0;
  EXPECT_EQ(::mincore(static_cast<char*>(b) + 8 * MiB, 2 * MiB, resident), -1);
  EXPECT_EQ(errno, ENOMEM) << "the last 2 MiB are still mapped";
  return_image_memory(b, 8 * MiB);
  EXPECT_EQ(image_memory_stats().kept_bytes, 8 * MiB);
  release_image_memory();
}

TEST(ImageMemory, KeepsNoMoreThanItsLimit) {
  release_image_memory();
  std::vector<void*> blocks;
  const std::size_t size = 64 * MiB;
  const std::size_t count = kImageMemoryKeptLimit / size + 3;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(acquire_image_memory(size));
  for (void* b : blocks) return_image_memory(b, size);
  EXPECT_LE(image_memory_stats().kept_bytes, kImageMemoryKeptLimit);
  EXPECT_EQ(image_memory_stats().kept_bytes > 0u, kImageBlocksMapped);
  // A block larger than the limit is never kept.
  void* huge = acquire_image_memory(kImageMemoryKeptLimit + MiB);
  return_image_memory(huge, kImageMemoryKeptLimit + MiB);
  EXPECT_LE(image_memory_stats().kept_bytes, kImageMemoryKeptLimit);
  release_image_memory();
}

TEST(ImageMemory, PixelBytesBehaveAsAVectorWithoutTheFill) {
  release_image_memory();
  const std::size_t bytes = 1280 * 720 * 4;
  void* left_over = nullptr;
  {
    PixelBytes first(bytes);
    std::memset(first.data(), 0xEE, bytes);
    left_over = first.data();
  }
  PixelBytes second;
  second.resize(bytes);
  if (kImageBlocksMapped) {
    // The kept block serves the new buffer, unfilled: resize did not zero what it will overwrite.
    ASSERT_EQ(static_cast<void*>(second.data()), left_over);
    EXPECT_EQ(second[bytes / 2], 0xEE);
  }
  // Values asked for are given, and copies compare by contents.
  PixelBytes zeros(bytes, 0);
  EXPECT_EQ(zeros[bytes - 1], 0);
  std::iota(second.begin(), second.end(), std::uint8_t{0});
  const PixelBytes copy = second;
  EXPECT_EQ(copy, second);
  // Small buffers live on the ordinary heap and work the same.
  PixelBytes small{1, 2, 3, 4};
  small.push_back(5);
  EXPECT_EQ(small.size(), 5u);
  EXPECT_EQ(small[4], 5);
  release_image_memory();
}

}  // namespace
}  // namespace quib
