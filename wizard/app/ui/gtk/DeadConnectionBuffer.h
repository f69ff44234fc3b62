#pragma once
// Room on a dead X connection for the requests that calls already under way
// still queue. Xlib queues them but never sends or drops them once the
// connection is dead, and with its buffer full it answers a request with null,
// which the rendering extension's library writes through.

#include <X11/Xlib.h>

namespace ui::gtkbackend {

// Call from the connection's I/O error exit handler: gives the connection a
// buffer far larger than what the rest of the run queues on it.
void giveDeadConnectionRoom(Display* display);

}  // namespace ui::gtkbackend
