// Message boxes. A Windows build shows the system's modal boxes; elsewhere
// the client application installs a handler that shows them its own way.
// Without a handler a box is written to standard error and answered at once
// with the answer its caller names as the one that keeps the user's data
// safe; nothing waits for input.
#ifndef VXBASE_PLATFORM_MESSAGE_BOX_H
#define VXBASE_PLATFORM_MESSAGE_BOX_H

#include <memory>

namespace vx::platform {

// Button and icon flags and answers, with their Windows values.
constexpr unsigned kMessageBoxOk = 0x00;
constexpr unsigned kMessageBoxYesNo = 0x04;
constexpr unsigned kMessageBoxIconError = 0x10;
constexpr unsigned kMessageBoxIconExclamation = 0x30;
constexpr unsigned kMessageBoxIconInformation = 0x40;
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// The client's handler. `show` shows a box and returns the answer; it may
// block until the user answers. `close` (may be null) makes the `show` call
// of the same box id, running on another thread, return; it may come before
// that `show` has started, in which case `show` must return at once. Box ids
// are unique within the process. Both are called from any thread.
struct MessageBoxHandler {
  int (*show)(void* context, unsigned box, const char* text, const char* caption,
              unsigned type) = nullptr;
  void (*close)(void* context, unsigned box) = nullptr;
  void* context = nullptr;
};

// Installs `handler` (copied); a null handler or one without `show` restores
// the default. Thread-safe; a box already showing keeps its handler.
void SetMessageBoxHandler(const MessageBoxHandler* handler);

// Shows a modal box and returns the handler's answer, or, without a handler,
// writes caption and text to standard error and returns `safe_answer`.
int ShowMessageBox(const char* text, const char* caption, unsigned type, int safe_answer);

// A box shown for as long as the object lives, for work that the user waits
// for: the box is shown on a thread of its own, and the destructor closes it
// through the handler's `close` and joins that thread (it blocks until the
// handler's `show` returns). A handler without `close` cannot take the box
// down, so such a box goes to standard error as without a handler.
class NoticeBox {
 public:
  NoticeBox(const char* text, const char* caption, unsigned type);
  ~NoticeBox();
  NoticeBox(const NoticeBox&) = delete;
  NoticeBox& operator=(const NoticeBox&) = delete;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vx::platform

#endif
