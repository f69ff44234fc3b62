#include "wizard/app/ui/gtk/DeadConnectionBuffer.h"

#include <X11/Xlibint.h>

#include <cstdlib>

namespace ui::gtkbackend {

namespace {
constexpr std::size_t kDeadConnectionBufferBytes = std::size_t{64} << 20;
}  // namespace

void giveDeadConnectionRoom(Display* display)
{
    // calloc commits the pages only when they are written, and Xlib may free
    // the buffer as its own. The old buffer stays allocated: a request being
    // written may still point into it.
    auto* buffer = static_cast<char*>(std::calloc(kDeadConnectionBufferBytes, 1));
    if (!buffer) return;
    display->buffer = buffer;
    display->bufptr = buffer;
    display->bufmax = buffer + kDeadConnectionBufferBytes;
    // A zeroed last request: nothing is merged with a request queued before the loss.
    display->last_req = buffer;
}

}  // namespace ui::gtkbackend
