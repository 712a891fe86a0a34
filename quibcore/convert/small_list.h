#pragma once
// A list with fixed inline capacity. A cell never has more than 32 samples, so the per-cell lists
// of the converter live on the stack instead of allocating once per cell.

#include <array>
#include <cassert>
#include <cstddef>
#include <span>

namespace quib {

template <class T, std::size_t N>
class SmallList {
 public:
  SmallList() = default;
  explicit SmallList(std::span<const T> items) {
    for (const T& item : items) {
      push_back(item);
    }
  }

  // Items beyond the capacity are dropped (after the assert in debug builds), never written past it.
  void push_back(const T& item) {
    assert(size_ < N && "a cell holds at most the capacity's worth of samples");
    if (size_ < N) {
      items_[size_++] = item;
    }
  }
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return N; }

  T& operator[](std::size_t i) {
    assert(i < size_ && "index inside the list");
    return items_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_ && "index inside the list");
    return items_[i];
  }
  const T& front() const { return (*this)[0]; }

  T* begin() { return items_.data(); }
  T* end() { return items_.data() + size_; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }

  std::span<const T> span() const { return {items_.data(), size_}; }
  operator std::span<const T>() const { return span(); }

  friend bool operator==(const SmallList& a, const SmallList& b) {
    if (a.size_ != b.size_) {
      return false;
    }
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a.items_[i] == b.items_[i])) {
        return false;
      }
    }
    return true;
  }

 private:
  std::array<T, N> items_{};
  std::size_t size_ = 0;
};

}  // namespace quib
