#pragma once
// A value or the system's message saying why there is none. Failures are values at every edge
// where outside data enters; nothing below that edge throws.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace quib {

template <class T>
class [[nodiscard]] Result {
 public:
  static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result fail(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value() && "value() of a failed Result");
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(has_value() && "value() of a failed Result");
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(has_value() && "value() of a failed Result");
    return std::get<0>(std::move(data_));
  }
  const std::string& error() const {
    assert(!has_value() && "error() of a successful Result");
    return std::get<1>(data_);
  }

 private:
  template <std::size_t I, class A>
  Result(std::in_place_index_t<I> tag, A&& a) : data_(tag, std::forward<A>(a)) {}
  std::variant<T, std::string> data_;
};

// For operations that produce nothing but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace quib
