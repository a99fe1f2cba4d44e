// The message queue is portable C++: one mutex guards what other threads
// touch (posted and sent messages, timers, the closed flag); the owner moves
// posted messages into a batch of its own under one lock acquisition and
// then takes them one by one without locking. Posters wake the owner only
// when it is blocked. A Windows build can put the same interface over a
// message-only window instead.
#include "platform/message_queue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/time_source.h"

namespace vx::platform {

struct SendSlot {
  std::condition_variable answered;
  bool done = false;
  bool ok = false;
  std::intptr_t result = 0;
};

namespace {
constexpr UINT kMinimumPeriodMs = 10;

struct Timer {
  std::uint64_t period = 0;
  std::uint64_t next_due = 0;
  bool queued = false;  // a tick of this timer waits in the queue
};

bool Matches(const Message& m, UINT filter_min, UINT filter_max) {
  if (filter_min == 0 && filter_max == 0) return true;
  return m.id == kMessageQuit || (m.id >= filter_min && m.id <= filter_max);
}

// Takes the first message of `from` that matches the filter.
bool TakeMatching(std::deque<Message>& from, UINT filter_min, UINT filter_max, Message* out) {
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (Matches(*it, filter_min, filter_max)) {
      *out = *it;
      from.erase(it);
      return true;
    }
  }
  return false;
}
}  // namespace

struct MessageQueue::State final : TimeSource::Observer {
  State(TimeSource* source, bool owner_batches) : time(source), batches(owner_batches) {}

  TimeSource* time;
  const bool batches;
  std::mutex mu;
  std::condition_variable wake;  // the owner waits on it
  // Guarded by mu.
  bool owner_waiting = false;
  bool closed = false;
  std::deque<Message> posted;
  std::deque<Message> sent;
  std::map<std::uintptr_t, Timer> timers;
  // Set while `sent` is not empty, so that the owner need not lock to learn
  // that nobody is waiting for an answer.
  std::atomic<bool> has_sent{false};
  std::atomic<std::thread::id> owner{};
  // The owner's own batch, older than everything in `posted`.
  std::deque<Message> batch;

  void TimeAdvanced() override {
    std::lock_guard<std::mutex> lock(mu);
    QueueDueTicksLocked();
    if (owner_waiting) wake.notify_one();
  }

  void QueueDueTicksLocked() {
    if (timers.empty()) return;
    const std::uint64_t now = time->MonotonicMilliseconds();
    for (auto& [id, timer] : timers) {
      if (timer.queued || now < timer.next_due) continue;
      posted.push_back(Message{kMessageTimer, id, 0, nullptr});
      timer.queued = true;
      timer.next_due = now + timer.period;
    }
  }

  // Milliseconds until the next timer falls due (0 when one is due), or -1
  // when the owner may wait without limit.
  std::int64_t WaitLimitLocked() {
    if (timers.empty() || !time->Flows()) return -1;
    const std::uint64_t now = time->MonotonicMilliseconds();
    // A timer whose tick still waits (behind a filter) ticks no more until
    // the tick is taken: it sets no limit, or a filtered owner would spin.
    std::uint64_t first = UINT64_MAX;
    for (const auto& entry : timers)
      if (!entry.second.queued) first = std::min(first, entry.second.next_due);
    if (first == UINT64_MAX) return -1;
    return first <= now ? 0 : static_cast<std::int64_t>(first - now);
  }

  void MovePostedToBatchLocked() {
    if (posted.empty()) return;
    if (batch.empty()) {
      batch.swap(posted);
    } else {
      std::move(posted.begin(), posted.end(), std::back_inserter(batch));
      posted.clear();
    }
  }

  // Under mu: the first message for the owner. A batching owner moves all
  // posted messages into its batch first; one that does not takes from
  // `posted` directly, where Recall can still reach the rest.
  bool TakeLocked(UINT filter_min, UINT filter_max, Message* out) {
    QueueDueTicksLocked();
    if (!batches) return TakeMatching(posted, filter_min, filter_max, out);
    MovePostedToBatchLocked();
    return TakeMatching(batch, filter_min, filter_max, out);
  }

  void TickTaken(const Message& m) {
    if (m.id != kMessageTimer) return;
    std::lock_guard<std::mutex> lock(mu);
    auto it = timers.find(m.wparam);
    if (it != timers.end()) it->second.queued = false;
  }
};

MessageQueue::MessageQueue(TimeSource* time, Batching batching)
    : m_state(std::make_unique<State>(time ? time : &SystemTimeSource(), batching == Batching::kOwner)) {
  m_state->time->AddObserver(m_state.get());
}

MessageQueue::~MessageQueue() {
  Close();
  m_state->time->RemoveObserver(m_state.get());
}

Status MessageQueue::Post(UINT id, std::uintptr_t wparam, std::intptr_t lparam, Wake wake) {
  State& s = *m_state;
  bool notify;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.closed) return Status::Error("PostMessage", kQueueClosedError);
    s.posted.push_back(Message{id, wparam, lparam, nullptr});
    notify = s.owner_waiting && wake == Wake::kYes;
  }
  if (notify) s.wake.notify_one();
  return Status::Ok();
}

void MessageQueue::WakeOwner() {
  State& s = *m_state;
  bool notify;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    notify = s.owner_waiting;
  }
  if (notify) s.wake.notify_one();
}

Status MessageQueue::Send(UINT id, std::uintptr_t wparam, std::intptr_t lparam,
                          std::intptr_t* reply) {
  State& s = *m_state;
  if (reply) *reply = 0;
  if (s.owner.load() == std::this_thread::get_id()) return Status::Error("SendMessage", EDEADLK);
  SendSlot slot;
  std::unique_lock<std::mutex> lock(s.mu);
  if (s.closed) return Status::Error("SendMessage", kQueueClosedError);
  s.sent.push_back(Message{id, wparam, lparam, &slot});
  s.has_sent.store(true);
  if (s.owner_waiting) s.wake.notify_one();
  slot.answered.wait(lock, [&] { return slot.done; });
  if (!slot.ok) return Status::Error("SendMessage", kQueueClosedError);
  if (reply) *reply = slot.result;
  return Status::Ok();
}

GetResult MessageQueue::Get(Message* message, UINT filter_min, UINT filter_max) {
  State& s = *m_state;
  s.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  for (;;) {
    if (!s.has_sent.load()) {
      if (TakeMatching(s.batch, filter_min, filter_max, message)) break;
    }
    std::unique_lock<std::mutex> lock(s.mu);
    if (!s.sent.empty()) {
      *message = s.sent.front();
      s.sent.pop_front();
      if (s.sent.empty()) s.has_sent.store(false);
      return GetResult::kMessage;
    }
    if (s.TakeLocked(filter_min, filter_max, message)) break;
    const std::int64_t limit = s.WaitLimitLocked();
    if (limit == 0) continue;
    s.owner_waiting = true;
    if (limit < 0) {
      s.wake.wait(lock);
    } else {
      s.wake.wait_for(lock, std::chrono::milliseconds(limit));
    }
    s.owner_waiting = false;
  }
  s.TickTaken(*message);
  return message->id == kMessageQuit ? GetResult::kQuit : GetResult::kMessage;
}

bool MessageQueue::PeekRemove(Message* message, UINT filter_min, UINT filter_max) {
  State& s = *m_state;
  if (!TakeMatching(s.batch, filter_min, filter_max, message)) {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.TakeLocked(filter_min, filter_max, message)) return false;
  }
  s.TickTaken(*message);
  return true;
}

size_t MessageQueue::QueuedCount() {
  std::lock_guard<std::mutex> lock(m_state->mu);
  return m_state->batch.size() + m_state->posted.size();
}

size_t MessageQueue::Recall(UINT id, std::vector<Message>* out) {
  State& s = *m_state;
  if (s.batches) return 0;
  std::lock_guard<std::mutex> lock(s.mu);
  size_t count = 0;
  for (auto it = s.posted.begin(); it != s.posted.end();) {
    if (it->id == id) {
      out->push_back(*it);
      it = s.posted.erase(it);
      ++count;
    } else {
      ++it;
    }
  }
  return count;
}

void MessageQueue::Reply(const Message& message, std::intptr_t result) {
  SendSlot* slot = message.reply_slot;
  if (slot == nullptr) return;
  std::lock_guard<std::mutex> lock(m_state->mu);
  slot->result = result;
  slot->ok = true;
  slot->done = true;
  // Under the lock: the sender cannot see `done` and free the slot before
  // this notification is over.
  slot->answered.notify_one();
}

Status MessageQueue::SetTimer(std::uintptr_t id, UINT period_ms) {
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.closed) return Status::Error("SetTimer", kQueueClosedError);
  Timer& timer = s.timers[id];
  timer.period = std::max(period_ms, kMinimumPeriodMs);
  timer.next_due = s.time->MonotonicMilliseconds() + timer.period;
  return Status::Ok();
}

Status MessageQueue::KillTimer(std::uintptr_t id) {
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.mu);
  return s.timers.erase(id) != 0 ? Status::Ok() : Status::Error("KillTimer", EINVAL);
}

std::vector<Message> MessageQueue::Close() {
  State& s = *m_state;
  std::vector<Message> left;
  std::lock_guard<std::mutex> lock(s.mu);
  s.closed = true;
  s.timers.clear();
  for (Message& m : s.sent) {
    m.reply_slot->done = true;
    m.reply_slot->answered.notify_one();
  }
  s.sent.clear();
  s.has_sent.store(false);
  s.MovePostedToBatchLocked();
  left.assign(s.batch.begin(), s.batch.end());
  s.batch.clear();
  return left;
}

bool MessageQueue::OwnerWaitingForTesting() {
  std::lock_guard<std::mutex> lock(m_state->mu);
  return m_state->owner_waiting;
}

}  // namespace vx::platform
