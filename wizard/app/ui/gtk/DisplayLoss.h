#pragma once
// Whether the GTK backend lost its display's connection in this process, for
// the program's end, which must not wait on that connection any more. Free of
// GTK's headers.

namespace ui::gtkbackend {

bool displayWasLost();

}  // namespace ui::gtkbackend
