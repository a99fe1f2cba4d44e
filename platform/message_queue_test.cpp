#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>
#include <vector>

#include "platform/time_source.h"

namespace vx::platform {
namespace {

constexpr UINT kA = kMessageUser + 1;
constexpr UINT kB = kMessageUser + 2;

TEST(MessageQueueTest, PostsFromManyThreadsArriveOncePerPosterInOrder) {
  MessageQueue queue;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(queue.Post(kA, t, i).ok());
    });
  }
  std::vector<std::intptr_t> next(kThreads, 0);
  for (int n = 0; n < kThreads * kEach; ++n) {
    Message m;
    ASSERT_EQ(queue.Get(&m), GetResult::kMessage);
    ASSERT_EQ(m.id, kA);
    ASSERT_EQ(m.lparam, next[m.wparam]++) << "poster " << m.wparam;
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(queue.Post(kMessageQuit, 0, 0).ok());
  Message m;
  EXPECT_EQ(queue.Get(&m, kB, kB), GetResult::kQuit) << "a filter never hides the quit message";
}

TEST(MessageQueueTest, FilteredGetAndPeekLeaveTheRestInOrder) {
  MessageQueue queue;
  queue.Post(kA, 1, 0);
  queue.Post(kB, 2, 0);
  queue.Post(kA, 3, 0);
  queue.Post(kB, 4, 0);
  Message m;
  ASSERT_EQ(queue.Get(&m, kB, kB), GetResult::kMessage);
  EXPECT_EQ(m.wparam, 2u);
  ASSERT_TRUE(queue.PeekRemove(&m, kB, kB));
  EXPECT_EQ(m.wparam, 4u);
  EXPECT_FALSE(queue.PeekRemove(&m, kB, kB));
  for (std::uintptr_t expected : {1u, 3u}) {
    ASSERT_TRUE(queue.PeekRemove(&m, 0, 0));
    EXPECT_EQ(m.wparam, expected);
  }
  EXPECT_FALSE(queue.PeekRemove(&m, 0, 0));
}

// Recall takes back what the owner has not taken yet, of one id only, in
// order; a batching queue recalls nothing.
TEST(MessageQueueTest, RecallTakesBackUntakenMessagesOfOneId) {
  MessageQueue queue(nullptr, MessageQueue::Batching::kNone);
  for (std::uintptr_t i = 1; i <= 5; ++i) queue.Post(i == 3 ? kB : kA, i, 0);
  Message m;
  ASSERT_EQ(queue.Get(&m), GetResult::kMessage);
  EXPECT_EQ(m.wparam, 1u);
  std::vector<Message> recalled;
  EXPECT_EQ(queue.Recall(kA, &recalled), 3u);
  std::vector<std::uintptr_t> ids;
  for (const Message& r : recalled) ids.push_back(r.wparam);
  EXPECT_EQ(ids, (std::vector<std::uintptr_t>{2, 4, 5}));
  EXPECT_EQ(queue.QueuedCount(), 1u);
  ASSERT_TRUE(queue.PeekRemove(&m, 0, 0));
  EXPECT_EQ(m.id, kB);
  EXPECT_FALSE(queue.PeekRemove(&m, 0, 0));

  MessageQueue batching;
  batching.Post(kA, 1, 0);
  recalled.clear();
  EXPECT_EQ(batching.Recall(kA, &recalled), 0u);
  EXPECT_EQ(batching.QueuedCount(), 1u);
}

// A sender is answered while the owner waits for another kind of message.
TEST(MessageQueueTest, SendIsAnsweredDuringAFilteredGet) {
  MessageQueue queue;
  std::promise<std::intptr_t> answer;
  std::thread sender([&] {
    std::intptr_t reply = 0;
    EXPECT_TRUE(queue.Send(kA, 20, 0, &reply).ok());
    answer.set_value(reply);
    queue.Post(kB, 0, 0);
  });
  Message m;
  ASSERT_EQ(queue.Get(&m, kB, kB), GetResult::kMessage);
  ASSERT_EQ(m.id, kA);
  ASSERT_NE(m.reply_slot, nullptr);
  queue.Reply(m, static_cast<std::intptr_t>(m.wparam) + 1);
  EXPECT_EQ(answer.get_future().get(), 21);
  ASSERT_EQ(queue.Get(&m, kB, kB), GetResult::kMessage);
  EXPECT_EQ(m.id, kB);
  EXPECT_EQ(m.reply_slot, nullptr);
  sender.join();
  std::intptr_t reply = 5;
  EXPECT_EQ(queue.Send(kA, 0, 0, &reply).error(), EDEADLK) << "the owner would wait for itself";
  EXPECT_EQ(reply, 0);
}

TEST(MessageQueueTest, CloseFailsSendersAndLaterCallsAndReturnsTheRest) {
  MessageQueue queue;
  queue.Post(kA, 7, 0);
  Message m;
  ASSERT_FALSE(queue.PeekRemove(&m, kB, kB));  // makes this thread the owner
  // Whether the sender is queued before the close or comes after it, it is
  // answered with a failure and never left waiting.
  std::thread sender([&] {
    std::intptr_t reply = 9;
    EXPECT_FALSE(queue.Send(kB, 0, 0, &reply).ok());
    EXPECT_EQ(reply, 0);
  });
  std::vector<Message> left = queue.Close();
  sender.join();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].wparam, 7u);
  EXPECT_EQ(queue.Post(kA, 0, 0).error(), kQueueClosedError);
  EXPECT_FALSE(queue.SetTimer(1, 100).ok());
}

TEST(MessageQueueTest, TimersTickOnTheirClockWithoutPilingUp) {
  ManualTimeSource clock(0);
  MessageQueue queue(&clock);
  Message m;
  ASSERT_TRUE(queue.SetTimer(0x7FFFFFFE, 1000).ok());
  ASSERT_TRUE(queue.SetTimer(42, 0).ok());  // 10 ms at least
  clock.Advance(9);
  EXPECT_FALSE(queue.PeekRemove(&m, 0, 0));
  clock.Advance(1);
  ASSERT_TRUE(queue.PeekRemove(&m, 0, 0));
  EXPECT_EQ(m.id, kMessageTimer);
  EXPECT_EQ(m.wparam, 42u);
  ASSERT_TRUE(queue.KillTimer(42).ok());
  EXPECT_EQ(queue.KillTimer(42).error(), EINVAL);

  queue.Post(kA, 0, 0);
  clock.Advance(5000);  // five periods: one tick, after what was posted
  queue.Post(kB, 0, 0);
  std::vector<std::pair<UINT, std::uintptr_t>> got;
  while (queue.PeekRemove(&m, 0, 0)) got.emplace_back(m.id, m.wparam);
  std::vector<std::pair<UINT, std::uintptr_t>> expected = {
      {kA, 0}, {kMessageTimer, 0x7FFFFFFE}, {kB, 0}};
  EXPECT_EQ(got, expected);
  clock.Advance(999);
  EXPECT_FALSE(queue.PeekRemove(&m, 0, 0)) << "next tick one period after the last";
  ASSERT_TRUE(queue.SetTimer(0x7FFFFFFE, 1000).ok());  // restarts the period
  clock.Advance(999);
  EXPECT_FALSE(queue.PeekRemove(&m, 0, 0));
  clock.Advance(1);
  EXPECT_TRUE(queue.PeekRemove(&m, kMessageTimer, kMessageTimer));
}

// Ticks of a flowing clock wake an owner blocked in Get.
TEST(MessageQueueTest, TimerWakesABlockedOwnerOnTheRealClock) {
  MessageQueue queue;
  ASSERT_TRUE(queue.SetTimer(7, 10).ok());
  Message m;
  ASSERT_EQ(queue.Get(&m), GetResult::kMessage);
  EXPECT_EQ(m.id, kMessageTimer);
  EXPECT_EQ(m.wparam, 7u);
}

// An owner that waits for another kind of message while a tick waits
// behind its filter blocks (the tick is not re-armed), and is woken by the
// message it waits for.
TEST(MessageQueueTest, AFilteredOwnerBlocksWhileATickWaits) {
  MessageQueue queue;
  ASSERT_TRUE(queue.SetTimer(7, 10).ok());
  Message m;
  ASSERT_EQ(queue.Get(&m, kMessageTimer, kMessageTimer), GetResult::kMessage);
  std::thread poster([&] {
    // Once the owner blocks with a tick queued, it must stay blocked (not
    // spin) until this message comes.
    while (!queue.OwnerWaitingForTesting()) std::this_thread::yield();
    queue.Post(kA, 1, 0);
  });
  ASSERT_EQ(queue.Get(&m, kA, kA), GetResult::kMessage);
  EXPECT_EQ(m.wparam, 1u);
  poster.join();
}

}  // namespace
}  // namespace vx::platform
