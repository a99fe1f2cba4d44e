// Message boxes on Windows: the client's handler, when one is installed,
// shows them; the default is the system's MessageBoxA. When the system
// cannot show a box (no desktop, as for a service) the box goes to standard
// error and is answered with the caller's safe answer. A notice box runs the
// handler's modal `show` on a std::thread and ends it by asking the handler
// to close the box; without a handler that can close it, the notice goes to
// standard error, since a system box could not be taken down from here.
#include "platform/message_box.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

namespace vx::platform {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;  // guarded by g_mutex
std::atomic<unsigned> g_next_box{1};

MessageBoxHandler CurrentHandler() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handler;
}

const char* AnswerName(int answer) {
  switch (answer) {
    case kAnswerOk: return "OK";
    case kAnswerYes: return "Yes";
    case kAnswerNo: return "No";
    default: return "none";
  }
}

// One write per box, so that boxes of several threads do not interleave.
void WriteToStandardError(const char* text, const char* caption, const char* note) {
  std::string line = "[";
  line += caption ? caption : "";
  line += "] ";
  line += text ? text : "";
  if (note != nullptr) {
    line += " (";
    line += note;
    line += ")";
  }
  line += "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    int n = ::_write(2, p, static_cast<unsigned>(left));
    if (n <= 0) return;  // nowhere to report it
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void SetMessageBoxHandler(const MessageBoxHandler* handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handler == nullptr || handler->show == nullptr)
    g_handler = MessageBoxHandler();
  else
    g_handler = *handler;
}

int ShowMessageBox(const char* text, const char* caption, unsigned type, int safe_answer) {
  MessageBoxHandler handler = CurrentHandler();
  if (handler.show != nullptr)
    return handler.show(handler.context, g_next_box.fetch_add(1), text, caption, type);
  int answer = ::MessageBoxA(nullptr, text ? text : "", caption ? caption : "", type | MB_TASKMODAL);
  // 0 when the box could not be made; Wine without a display answers -1.
  if (answer > 0) return answer;
  std::string note = "answered ";
  note += AnswerName(safe_answer);
  WriteToStandardError(text, caption, note.c_str());
  return safe_answer;
}

struct NoticeBox::State {
  MessageBoxHandler handler;
  unsigned box = 0;
  std::string text, caption;
  std::thread thread;
};

NoticeBox::NoticeBox(const char* text, const char* caption, unsigned type)
    : m_state(new State) {
  State& s = *m_state;
  s.handler = CurrentHandler();
  if (s.handler.show == nullptr || s.handler.close == nullptr) {
    WriteToStandardError(text, caption, nullptr);
    return;
  }
  s.box = g_next_box.fetch_add(1);
  s.text = text ? text : "";
  s.caption = caption ? caption : "";
  try {
    s.thread = std::thread([&s, type] {
      s.handler.show(s.handler.context, s.box, s.text.c_str(), s.caption.c_str(), type);
    });
  } catch (const std::system_error&) {
    // No thread for the box: the work goes on without it.
    WriteToStandardError(text, caption, nullptr);
  }
}

NoticeBox::~NoticeBox() {
  State& s = *m_state;
  if (!s.thread.joinable()) return;
  s.handler.close(s.handler.context, s.box);
  s.thread.join();
}

}  // namespace vx::platform
