// A message queue owned by one thread, with periodic timers: what a Windows
// thread gets from its message queue and a hidden window (PostMessage,
// SendMessage, GetMessage with a filter, PeekMessage with PM_REMOVE,
// PostQuitMessage, SetTimer, KillTimer), without a window.
//
// Behaviour callers rely on:
// - any thread may Post; messages are delivered to the owner in the order
//   they were posted (timer ticks join that order when they fall due);
// - Send blocks the sender until the owner has answered the message with
//   Reply; the owner gets sent messages before posted ones, and whatever
//   filter it passes, so an owner that waits for one kind of message still
//   answers senders (as a window procedure does during a filtered
//   GetMessage). The owner must never Send to its own queue (refused);
// - a timer ticks every period on the monotonic clock of the queue's time
//   source, as a kMessageTimer message whose wparam is the timer's id. Ticks
//   do not pile up: while a tick of a timer waits in the queue, no other is
//   added for it. KillTimer does not take back a tick already queued. Periods
//   under 10 ms count as 10 ms, as USER_TIMER_MINIMUM does;
// - Get returns kQuit for a kMessageQuit message (filters never hide it);
// - a queue made with Batching::kNone lets any thread Recall posted
//   messages that the owner has not taken yet (the owner then takes posted
//   messages one at a time, under the queue's lock);
// - Close ends the queue: later posts and sends fail, senders still waiting
//   are answered with a failure, and Close hands the owner whatever was still
//   queued, so that it can free what the messages carried.
// Only the owner thread may Get, Peek, Reply, set and kill timers and Close.
// With a time source that does not flow (tests), ticks are queued by the
// thread that advances it, before Advance returns.
#ifndef VXBASE_PLATFORM_MESSAGE_QUEUE_H
#define VXBASE_PLATFORM_MESSAGE_QUEUE_H

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

class TimeSource;

// The Windows message numbers the queue itself knows.
constexpr UINT kMessageClose = 0x0010;  // WM_CLOSE
constexpr UINT kMessageQuit = 0x0012;   // WM_QUIT
constexpr UINT kMessageTimer = 0x0113;  // WM_TIMER
constexpr UINT kMessageUser = 0x0400;   // WM_USER

struct SendSlot;

struct Message {
  UINT id = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  // Set for a sent message: the owner answers it with Reply.
  SendSlot* reply_slot = nullptr;
};

enum class GetResult { kMessage, kQuit };

// The error of a call on a closed queue: ESHUTDOWN where the C library has
// it; elsewhere (the Windows C runtime has no such errno) the Windows error
// a message to a destroyed window gets, ERROR_INVALID_WINDOW_HANDLE (1400),
// as the Win32 layer keeps Windows errors in a Status (0x10000 + code).
#ifdef ESHUTDOWN
inline constexpr int kQueueClosedError = ESHUTDOWN;
#else
inline constexpr int kQueueClosedError = 0x10000 + 1400;
#endif

class MessageQueue {
 public:
  // kOwner: the owner moves every posted message into a batch of its own at
  // once (fewest lock acquisitions for a busy owner); kNone: it takes them
  // one at a time, so that Recall sees all that it has not taken.
  enum class Batching { kOwner, kNone };
  // `time` null: the system clocks. The time source must outlive the queue.
  explicit MessageQueue(TimeSource* time = nullptr, Batching batching = Batching::kOwner);
  // Closes the queue (see Close); what is still queued is dropped.
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  enum class Wake { kYes, kNo };
  // Any thread. Fails (kQueueClosedError) once the queue is closed. Wake::kNo leaves
  // a blocked owner asleep: the message is seen with the next one that
  // wakes it, so a poster that saves wake-ups must post one with kYes later.
  Status Post(UINT id, std::uintptr_t wparam, std::intptr_t lparam, Wake wake = Wake::kYes);
  // Any thread. Wakes the owner if it is blocked in Get, so that it looks at
  // the queue again (for messages posted with Wake::kNo).
  void WakeOwner();
  // Any thread but the owner. Blocks until the owner replies; *reply gets the
  // answer (0 on failure). Fails when the queue is or gets closed before the
  // answer, and with EDEADLK on the owner thread.
  Status Send(UINT id, std::uintptr_t wparam, std::intptr_t lparam, std::intptr_t* reply);

  // Owner only. Blocks until a sent message, a posted message with an id in
  // [filter_min, filter_max], or a quit message is there (filter 0, 0: any
  // message). Messages that do not match stay queued in their order.
  GetResult Get(Message* message, UINT filter_min = 0, UINT filter_max = 0);
  // Owner only. Like Get, without blocking: false when nothing matches; the
  // message is taken off the queue (PM_REMOVE). Sent messages are not
  // offered here.
  bool PeekRemove(Message* message, UINT filter_min, UINT filter_max);
  // Owner only. How many posted messages wait (timer ticks not yet due and
  // sent messages not counted).
  size_t QueuedCount();
  // Any thread; for a queue made with Batching::kNone (otherwise nothing is
  // recalled). Takes the posted messages with the id `id` that the owner has
  // not taken yet off the queue and appends them to *out in their order;
  // returns how many.
  size_t Recall(UINT id, std::vector<Message>* out);
  // Owner only. Answers a sent message that Get returned.
  void Reply(const Message& message, std::intptr_t result);

  // Owner only. Starts the timer `id` (or restarts it with the new period,
  // its first tick one period from now). Fails after Close.
  Status SetTimer(std::uintptr_t id, UINT period_ms);
  // Owner only. Fails (EINVAL) for an unknown id.
  Status KillTimer(std::uintptr_t id);

  // Owner only. See the file comment. Timers are killed.
  std::vector<Message> Close();

  // Whether the owner is blocked in Get now, so that tests can wait for a
  // queue to go quiet without sleeping.
  bool OwnerWaitingForTesting();

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace vx::platform

#endif
