// The exported handler setter over the platform's message-box service.
#include "foundation/message_box.h"

#include "platform/message_box.h"

void VXSetMessageBoxHandler(VXMessageBoxShowProc show, VXMessageBoxCloseProc close,
                            void* context) {
  vx::platform::MessageBoxHandler handler;
  handler.show = show;
  handler.close = close;
  handler.context = context;
  vx::platform::SetMessageBoxHandler(&handler);
}
