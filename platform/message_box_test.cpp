// Message boxes: the default answer, the client's handler, and a notice box
// that its owner takes down when the work is done.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vx::platform {
namespace {

// A handler whose boxes stay up until they are closed, like a real window.
struct FakeScreen {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<unsigned> closed;
  std::vector<std::string> shown;
  int answer = kAnswerNo;

  static int Show(void* context, unsigned box, const char* text, const char* caption,
                  unsigned type) {
    auto* self = static_cast<FakeScreen*>(context);
    std::unique_lock<std::mutex> lock(self->mutex);
    self->shown.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type));
    if (type & kMessageBoxYesNo) return self->answer;
    // A notice: stays until closed (the close may already have come).
    self->changed.wait(lock, [&] { return self->closed.count(box) != 0; });
    return kAnswerOk;
  }
  static void Close(void* context, unsigned box) {
    auto* self = static_cast<FakeScreen*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->closed.insert(box);
    self->changed.notify_all();
  }
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMessageBoxHandler(nullptr); }
};

TEST_F(MessageBoxTest, DefaultTakesTheSafeAnswerAtOnce) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("Back up?", "Backup", kMessageBoxYesNo, kAnswerYes), kAnswerYes);
  { NoticeBox wait("Please wait", "Backup", kMessageBoxIconExclamation); }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Backup] Back up? (answered Yes)\n"), std::string::npos);
  EXPECT_NE(err.find("[Backup] Please wait\n"), std::string::npos);
}

TEST_F(MessageBoxTest, HandlerAnswersAndNoticeIsClosedWhenWorkEnds) {
  FakeScreen screen;
  MessageBoxHandler handler;
  handler.show = &FakeScreen::Show;
  handler.close = &FakeScreen::Close;
  handler.context = &screen;
  SetMessageBoxHandler(&handler);
  EXPECT_EQ(ShowMessageBox("Back up?", "Backup", kMessageBoxYesNo | kMessageBoxIconInformation,
                           kAnswerYes),
            kAnswerNo);
  // The destructor returns only once the box is down; without the close it
  // would wait for ever. Run it many times to meet the close-before-show
  // ordering too.
  for (int i = 0; i < 50; ++i) {
    NoticeBox wait("Please wait", "Backup", kMessageBoxIconExclamation);
  }
  std::lock_guard<std::mutex> lock(screen.mutex);
  ASSERT_EQ(screen.shown.size(), 51u);
  EXPECT_EQ(screen.shown[0], "Backup|Back up?|68");
  EXPECT_EQ(screen.shown[1], "Backup|Please wait|48");
  EXPECT_EQ(screen.closed.size(), 50u);
}

TEST_F(MessageBoxTest, HandlerWithoutCloseGetsNoNotices) {
  FakeScreen screen;
  MessageBoxHandler handler;
  handler.show = &FakeScreen::Show;
  handler.context = &screen;
  SetMessageBoxHandler(&handler);
  testing::internal::CaptureStderr();
  { NoticeBox wait("Please wait", "Backup", kMessageBoxIconExclamation); }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Please wait"), std::string::npos);
  EXPECT_TRUE(screen.shown.empty());
}

}  // namespace
}  // namespace vx::platform
