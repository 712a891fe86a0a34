#pragma once
// A list with fixed inline capacity. A cell never has more than 32 samples, so the per-cell lists
// of the converter live on the stack instead of allocating once per cell.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace quib {

// Only the stored items are ever written or copied: per-cell lists stay cheap to create and pass.
template <class T, std::size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "items are copied as bytes and never destroyed");

 public:
  SmallList() = default;
  SmallList(const SmallList& other) { copy_from(other); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) {
      copy_from(other);
    }
    return *this;
  }
  explicit SmallList(std::span<const T> items) {
    assert(items.size() <= N && "a cell holds at most the capacity's worth of samples");
    size_ = std::min(items.size(), N);
    std::memcpy(storage_, items.data(), size_ * sizeof(T));
  }

  // Items beyond the capacity are dropped (after the assert in debug builds), never written past it.
  void push_back(const T& item) {
    assert(size_ < N && "a cell holds at most the capacity's worth of samples");
    if (size_ < N) {
      std::construct_at(data() + size_, item);
      ++size_;
    }
  }
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return N; }

  T* data() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* data() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

  T& operator[](std::size_t i) {
    assert(i < size_ && "index inside the list");
    return data()[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_ && "index inside the list");
    return data()[i];
  }
  const T& front() const { return (*this)[0]; }

  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  std::span<const T> span() const { return {data(), size_}; }
  operator std::span<const T>() const { return span(); }

  friend bool operator==(const SmallList& a, const SmallList& b) {
    if (a.size_ != b.size_) {
      return false;
    }
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a[i] == b[i])) {
        return false;
      }
    }
    return true;
  }

 private:
  void copy_from(const SmallList& other) {
    std::memcpy(storage_, other.storage_, other.size_ * sizeof(T));
    size_ = other.size_;
  }

  alignas(T) std::byte storage_[sizeof(T) * N];
  std::size_t size_ = 0;
};

}  // namespace quib
