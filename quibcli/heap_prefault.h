#pragma once
// Page faults of a conversion's large buffers, taken off its critical path. After the decode, the
// pre-render of a 5K image allocates a copy of it and several float planes of the same size, 59 MB
// each; every fresh page costs the kernel a fault and a zeroing, about a fifth of the run. Decoding a
// PNG keeps one core busy and leaves the other idle, so that core can map the pages in the meantime.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace quib {

// Once per process, before any conversion: large blocks come from the heap instead of a mapping of
// their own, and freed memory stays with the process, so a buffer reuses pages mapped earlier.
// Returns false when the allocator refuses; HeapPrefault then does nothing.
bool keep_freed_memory_on_heap();

// The heap bytes worth mapping ahead for converting a width x height image: the decoded image's
// size four times over and one more for the allocator's slack, at most kImageAllocationLimit.
std::size_t prefault_bytes_for(std::uint32_t width, std::uint32_t height);

// Takes `bytes` from the heap and maps their pages on a helper thread while the owner goes on.
// Destroying it stops the helper (what it has mapped stays mapped), waits for it and frees the
// block, whose pages the next allocations then get. Without keep_freed_memory_on_heap, or when
// the block or the thread cannot be had, it does nothing.
class HeapPrefault {
 public:
  explicit HeapPrefault(std::size_t bytes);
  ~HeapPrefault();
  HeapPrefault(const HeapPrefault&) = delete;
  HeapPrefault& operator=(const HeapPrefault&) = delete;

  // Waits until the helper has mapped the whole block (or failed) and returns the bytes it mapped.
  std::size_t wait_until_mapped();

 private:
  void map_pages();

  unsigned char* block_ = nullptr;
  std::size_t bytes_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> mapped_{0};
  std::thread helper_;
};

}  // namespace quib
