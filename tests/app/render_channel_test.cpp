/*
 * Tests the channel that links the app and its render worker. Values arrive in sending order, and
 * try_receive tells an empty channel from a closed one. The channel closes only once every sender
 * is gone, and sending fails after the receiver is gone. A blocked receive wakes when the last
 * sender leaves, and several producers sending at once lose no value.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "quibapp/shell/channel.h"

namespace quib {
namespace {

TEST(Channel, DeliversInSendingOrder) {
  auto [tx, rx] = make_channel<int>();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.receive(), i);
}

TEST(Channel, TryReceiveTellsEmptyFromClosed) {
  auto [tx, rx] = make_channel<std::string>();
  std::optional<std::string> out;
  EXPECT_EQ(rx.try_receive(out), TryReceive::Empty);
  ASSERT_TRUE(tx.send("last"));
  { Sender<std::string> gone = std::move(tx); }
  // What was sent before the last sender left still arrives.
  EXPECT_EQ(rx.try_receive(out), TryReceive::Value);
  EXPECT_EQ(out, "last");
  EXPECT_EQ(rx.try_receive(out), TryReceive::Closed);
}

TEST(Channel, ClosesOnlyWhenEverySenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  // Copying the sender makes a second one, so dropping the original still leaves the channel open.
  std::optional<Sender<int>> copy(tx);
  { Sender<int> gone = std::move(tx); }
  std::optional<int> out;
  EXPECT_EQ(rx.try_receive(out), TryReceive::Empty);
  copy.reset();
  EXPECT_EQ(rx.try_receive(out), TryReceive::Closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { Receiver<int> gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

TEST(Channel, BlockingReceiveWakesWhenTheLastSenderLeaves) {
  auto [tx, rx] = make_channel<int>();
  // The thread owns the only sender and drops it; the waiting receive then returns nullopt instead
  // of blocking forever.
  std::thread closer([sender = std::move(tx)]() mutable { Sender<int> gone = std::move(sender); });
  EXPECT_EQ(rx.receive(), std::nullopt);
  closer.join();
}

TEST(Channel, ManyProducersLoseNothing) {
  auto [tx, rx] = make_channel<int>();
  constexpr int PER_THREAD = 1000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([sender = tx, t]() mutable {
      for (int i = 0; i < PER_THREAD; ++i) sender.send(t * PER_THREAD + i);
    });
  { Sender<int> gone = std::move(tx); }
  std::vector<int> last(4, -1);
  int count = 0;
  while (std::optional<int> v = rx.receive()) {
    const int t = *v / PER_THREAD;
    EXPECT_GT(*v, last[t]) << "each producer's values arrive in its own order";
    last[t] = *v;
    ++count;
  }
  for (std::thread& p : producers) p.join();
  EXPECT_EQ(count, 4 * PER_THREAD);
}

}  // namespace
}  // namespace quib
