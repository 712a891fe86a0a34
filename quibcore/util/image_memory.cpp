#include "quibcore/util/image_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace quib {
namespace {

constexpr std::align_val_t kSmallAlignment{64};
// Kept blocks beyond this count give way, oldest first: the store holds the blocks of the latest
// jobs, not a history.
constexpr std::size_t kKeptBlockLimit = 12;

// The size a request is served with: large blocks come in whole huge pages.
std::size_t block_bytes(std::size_t bytes) {
  if (!kImageBlocksMapped || bytes < kImageBlockMinBytes) return std::max<std::size_t>(bytes, 1);
  if (bytes > static_cast<std::size_t>(-1) - kImageBlockGrain) throw std::bad_alloc();
  return (bytes + kImageBlockGrain - 1) / kImageBlockGrain * kImageBlockGrain;
}

bool mapped(std::size_t size) {
  return kImageBlocksMapped && size >= kImageBlockMinBytes;
}

// A region of `size` bytes (a multiple of the grain) starting on a grain boundary, advised as huge
// pages; null when the system has no memory to give.
void* map_block(std::size_t size) {
  const std::size_t span = size + kImageBlockGrain;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kImageBlockGrain - 1) / kImageBlockGrain * kImageBlockGrain;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  // Refused where the kernel has no transparent huge pages: the block then works with small ones.
  (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void free_block(void* block, std::size_t size) noexcept {
  if (mapped(size)) {
    ::munmap(block, size);
  } else {
    ::operator delete(block, kSmallAlignment);
  }
}

struct KeptBlock {
  void* block;
  std::size_t size;
};

struct Store {
  std::mutex guard;
  std::vector<KeptBlock> kept;  // oldest first
  std::size_t kept_bytes = 0;
  std::size_t mapped_blocks = 0;

  // Removes and returns the kept block that serves `size` best: the same size, else the smallest
  // large block at most a quarter larger. Small blocks serve only their own size.
  void* take(std::size_t size) {
    std::size_t best = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::size_t s = kept[i].size;
      const bool fits = s == size || (mapped(size) && s > size && s - size <= size / 4);
      if (fits && (best == kept.size() || s < kept[best].size)) best = i;
    }
    if (best == kept.size()) return nullptr;
    void* block = kept[best].block;
    const std::size_t kept_size = kept[best].size;
    kept_bytes -= kept_size;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
    // The block comes back later with the smaller size: its tail (whole huge pages) goes now, or
    // nothing would ever free it.
    if (kept_size > size) ::munmap(static_cast<char*>(block) + size, kept_size - size);
    return block;
  }

  // Moves the oldest kept blocks into `out` until `bytes` more would fit under the limit.
  void make_room(std::size_t bytes, std::vector<KeptBlock>& out) {
    while (!kept.empty() && (kept_bytes + bytes > kImageMemoryKeptLimit || kept.size() >= kKeptBlockLimit)) {
      out.push_back(kept.front());
      kept_bytes -= kept.front().size;
      kept.erase(kept.begin());
    }
  }
};

Store& store() {
  // Never destroyed: a block dropped during static destruction may still come back.
  static Store* s = new Store;
  return *s;
}

void free_all(const std::vector<KeptBlock>& blocks) noexcept {
  for (const KeptBlock& b : blocks) free_block(b.block, b.size);
}

}  // namespace

void* acquire_image_memory(std::size_t bytes) {
  const std::size_t size = block_bytes(bytes);
  Store& s = store();
  std::vector<KeptBlock> evicted;
  {
    const std::lock_guard lock(s.guard);
    if (void* block = s.take(size)) return block;
    // A miss: blocks of other sizes give way first, so that kept and live memory together stay
    // near what the current job needs.
    if (mapped(size)) s.make_room(size, evicted);
  }
  free_all(evicted);
  if (!mapped(size)) return ::operator new(size, kSmallAlignment);
  void* block = map_block(size);
  if (block == nullptr) {
    release_image_memory();
    block = map_block(size);
    if (block == nullptr) throw std::bad_alloc();
  }
  const std::lock_guard lock(s.guard);
  ++s.mapped_blocks;
  return block;
}

void return_image_memory(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  const std::size_t size = block_bytes(bytes);
  // The sanitizer builds keep nothing, so that a use after return is caught as one.
  if (!kImageBlocksMapped || size > kImageMemoryKeptLimit) {
    free_block(block, size);
    return;
  }
  Store& s = store();
  std::vector<KeptBlock> evicted;
  bool kept = false;
  {
    const std::lock_guard lock(s.guard);
    try {
      s.kept.reserve(kKeptBlockLimit + 1);
      evicted.reserve(kKeptBlockLimit + 1);
      s.make_room(size, evicted);
      s.kept.push_back({block, size});
      s.kept_bytes += size;
      kept = true;
    } catch (const std::bad_alloc&) {
      // No room for the bookkeeping: the block is simply freed.
    }
  }
  free_all(evicted);
  if (!kept) free_block(block, size);
}

void release_image_memory() noexcept {
  Store& s = store();
  std::vector<KeptBlock> freed;
  {
    const std::lock_guard lock(s.guard);
    freed.swap(s.kept);
    s.kept_bytes = 0;
  }
  free_all(freed);
}

ImageMemoryStats image_memory_stats() {
  Store& s = store();
  const std::lock_guard lock(s.guard);
  return {s.kept_bytes, s.kept.size(), s.mapped_blocks};
}

}  // namespace quib
