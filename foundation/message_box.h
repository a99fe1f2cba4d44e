// Message boxes of the library, shown by the client application.
//
// A few operations of the library ask the user something or show a notice
// while they work (the data-backup offer at the first start of a new
// version, and its "please wait" box). The client installs a handler that
// shows such boxes its own way. Without one, the library writes each box to
// standard error, "[caption] text (answered Yes)", and takes at once, without
// waiting for input, the answer that keeps the user's data safe (for the
// backup offer: Yes, make the backup).
#ifndef VXBASE_FOUNDATION_MESSAGE_BOX_H
#define VXBASE_FOUNDATION_MESSAGE_BOX_H

#include "platform/export.h"
#include "platform/win_types.h"

// Shows a box: `text` (lines separated by '\n'), `caption`, and the buttons
// and icon of `type` (MB_OK or MB_YESNO, with MB_ICONINFORMATION or
// MB_ICONEXCLAMATION). Returns the user's answer (IDOK, IDYES, IDNO). `box`
// identifies the box for a later close. May block until the user answers.
typedef int (*VXMessageBoxShowProc)(void* context, unsigned int box, const char* text,
                                    const char* caption, UINT type);

// Takes down the box `box` that a show call is showing on another thread,
// so that this show call returns (its answer is ignored). The close may
// arrive before the show call has begun; that show call must then return at
// once. Used for notices that stay up while the library works.
typedef void (*VXMessageBoxCloseProc)(void* context, unsigned int box);

// Installs the client's handler; `context` is passed back on every call.
// A null `show` restores the default (standard error, safe answers). With a
// null `close` the library cannot take a notice down and writes notices to
// standard error instead. Safe to call from any thread; install the handler
// before constructing the settings store.
VX_EXPORT void VXSetMessageBoxHandler(VXMessageBoxShowProc show, VXMessageBoxCloseProc close,
                                      void* context);

#endif
