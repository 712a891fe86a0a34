#pragma once
// An unbounded first-in-first-out channel between threads: any number of senders, one receiver.
// Sending never blocks and fails once the receiver is gone; receiving reports whether the channel is
// merely empty or closed (every sender gone and nothing left to take).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quib {

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  int senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }
  Sender(const Sender& other) : Sender(other.shared_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { release(); }

  // False when the receiving end has been dropped; the value is then discarded.
  bool send(T value) {
    if (!shared_) return false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->items.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

 private:
  void release() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->senders;
    }
    // Wake a receiver blocked on an empty queue so it can see the channel closed.
    shared_->ready.notify_all();
    shared_.reset();
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

enum class TryReceive { Value, Empty, Closed };

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Blocks until a value arrives; nothing once every sender is gone and the queue is drained.
  std::optional<T> receive() {
    if (!shared_) return std::nullopt;
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return !shared_->items.empty() || shared_->senders == 0; });
    return pop_locked();
  }

  // Never blocks. Values still queued are delivered before Closed is reported.
  TryReceive try_receive(std::optional<T>& out) {
    out.reset();
    if (!shared_) return TryReceive::Closed;
    std::lock_guard lock(shared_->mutex);
    out = pop_locked();
    if (out) return TryReceive::Value;
    return shared_->senders == 0 ? TryReceive::Closed : TryReceive::Empty;
  }

 private:
  std::optional<T> pop_locked() {
    if (shared_->items.empty()) return std::nullopt;
    std::optional<T> value(std::move(shared_->items.front()));
    shared_->items.pop_front();
    return value;
  }

  void close() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->receiver_alive = false;
    // Queued values die with the channel, not with whichever sender happens to leave last.
    shared_->items.clear();
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace quib
