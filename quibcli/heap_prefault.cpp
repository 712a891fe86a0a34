#include "quibcli/heap_prefault.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "quibgui/app/image/image_decode.h"

namespace quib {
namespace {

std::atomic<bool> freed_memory_stays_on_heap{false};

// Pages are mapped a slice at a time so that a stop request is heard within about a millisecond.
constexpr std::size_t kSliceBytes = std::size_t{4} << 20;

std::uintptr_t round_down(std::uintptr_t value, std::uintptr_t step) {
  return value / step * step;
}

}  // namespace

bool keep_freed_memory_on_heap() {
  // No block gets a mapping of its own (a freed mapping goes back to the kernel, and the next
  // buffer faults in fresh pages), and the top of the heap is never trimmed.
  const bool kept = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
  freed_memory_stays_on_heap = kept;
  return kept;
}

std::size_t prefault_bytes_for(std::uint32_t width, std::uint32_t height) {
  // Measured on a 5K photo with the default settings: the pre-render's copy and three float planes,
  // each the size of the decoded image, are alive at once. The slack covers the allocator's headers.
  constexpr std::size_t kSlackBytes = std::size_t{4} << 20;
  const std::size_t image_bytes = std::size_t{width} * height * 4;
  if (image_bytes > (kImageAllocationLimit - kSlackBytes) / 4) return kImageAllocationLimit;
  return image_bytes * 4 + kSlackBytes;
}

HeapPrefault::HeapPrefault(std::size_t bytes) {
  if (!freed_memory_stays_on_heap || bytes == 0) return;
  block_ = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block_) return;
  bytes_ = bytes;
  try {
    helper_ = std::thread([this] { map_pages(); });
  } catch (const std::system_error&) {
    // No helper: the pages fault in later, where they are first used, as they would anyway.
  }
}

HeapPrefault::~HeapPrefault() {
  stop_ = true;
  if (helper_.joinable()) helper_.join();
  std::free(block_);
}

std::size_t HeapPrefault::wait_until_mapped() {
  if (helper_.joinable()) helper_.join();
  return mapped_;
}

void HeapPrefault::map_pages() {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0 || page > bytes_) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block_);
  const std::uintptr_t begin = round_down(start + page - 1, page);
  const std::uintptr_t end = round_down(start + bytes_, page);
  for (std::uintptr_t at = begin; at < end && !stop_; at += kSliceBytes) {
    const std::size_t length = std::min<std::uintptr_t>(kSliceBytes, end - at);
    auto* slice = reinterpret_cast<unsigned char*>(at);
    bool populated = false;
#ifdef MADV_POPULATE_WRITE
    // Maps the pages writable without a fault per page.
    populated = ::madvise(slice, length, MADV_POPULATE_WRITE) == 0;
#endif
    if (!populated) {
      // Older kernels: one write per page faults it in. The block is ours until it is freed.
      for (std::size_t offset = 0; offset < length; offset += page) {
        *static_cast<volatile unsigned char*>(slice + offset) = 0;
      }
    }
    mapped_ += length;
  }
}

}  // namespace quib
