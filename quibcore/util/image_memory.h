#pragma once
// One store for the image-sized working memory of a conversion: the RGBA of a decode, the copies
// and float planes of the pre-render. Large blocks are mapped on 2 MiB boundaries and advised as
// huge pages, so a 1080p plane costs a handful of page faults instead of two thousand; blocks that
// come back are kept for the next request of their size class (the GUI reruns the same image on
// every change of a setting), up to one limit for the whole process, and freed on request.
// Contents of a block are whatever its last user left: write before reading.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// The sanitizer builds take every block from the heap at its exact size and free it on return,
// so that every overrun and every use after return is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define QUIB_IMAGE_MEMORY_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUIB_IMAGE_MEMORY_FROM_HEAP 1
#endif
#endif
#ifndef QUIB_IMAGE_MEMORY_FROM_HEAP
#define QUIB_IMAGE_MEMORY_FROM_HEAP 0
#endif

namespace quib {

// True where large blocks are mapped in whole huge pages (not in the sanitizer builds).
inline constexpr bool kImageBlocksMapped = !QUIB_IMAGE_MEMORY_FROM_HEAP;

// Requests of at least this many bytes come from the store; smaller ones from the ordinary heap.
inline constexpr std::size_t kImageBlockMinBytes = std::size_t{1} << 20;
// Blocks are mapped, aligned and kept in multiples of this (the huge page size of x86-64).
inline constexpr std::size_t kImageBlockGrain = std::size_t{2} << 20;
// The store keeps at most this many bytes of returned blocks; a block that would pass it is freed.
inline constexpr std::size_t kImageMemoryKeptLimit = std::size_t{512} << 20;

// At least `bytes` bytes (any size, also below kImageBlockMinBytes), aligned to 64 bytes; throws
// std::bad_alloc when the memory cannot be had. A kept block of the same size class is handed out
// before a new one is mapped.
void* acquire_image_memory(std::size_t bytes);
// Gives back a block from acquire_image_memory of the same `bytes`.
void return_image_memory(void* block, std::size_t bytes) noexcept;
// Frees every kept block.
void release_image_memory() noexcept;

struct ImageMemoryStats {
  std::size_t kept_bytes = 0;  // returned and kept for reuse
  std::size_t kept_blocks = 0;
  std::size_t mapped_blocks = 0;  // blocks mapped since the start of the process
};
ImageMemoryStats image_memory_stats();

// A std::allocator for element types without constructors of consequence whose memory comes from
// the store. An element made without a value is left uninitialised (resize() does not zero), so a
// buffer that is written whole before it is read costs no fill; ask for a value where one matters.
template <class T>
struct ImageAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;

  ImageAllocator() = default;
  template <class U>
  ImageAllocator(const ImageAllocator<U>&) noexcept {}

  // Small buffers go to the heap as usual; only image-sized ones pass through the store.
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kImageBlockMinBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(acquire_image_memory(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kImageBlockMinBytes) {
      ::operator delete(p);
    } else {
      return_image_memory(p, bytes);
    }
  }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const ImageAllocator&, const ImageAllocator<U>&) noexcept {
    return true;
  }
};

// Image bytes (RGBA, 4 per pixel) held in the store.
using PixelBytes = std::vector<std::uint8_t, ImageAllocator<std::uint8_t>>;

// A block of `count` Ts from where ImageAllocator takes them, given back when dropped; not
// initialised.
template <class T>
struct ImageBlockDeleter {
  std::size_t count = 0;
  void operator()(T* p) const noexcept { ImageAllocator<T>().deallocate(p, count); }
};
template <class T>
using ImageBlock = std::unique_ptr<T[], ImageBlockDeleter<T>>;

template <class T>
ImageBlock<T> make_image_block(std::size_t count) {
  return ImageBlock<T>(ImageAllocator<T>().allocate(count), ImageBlockDeleter<T>{count});
}

}  // namespace quib
