#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/app/ui/gtk/GtkBackend.h"
#include "wizard/app/ui/terminal/TerminalBackend.h"

namespace ui {

std::unique_ptr<IUiBackend> chooseBackend()
{
    if (auto gtk = gtkbackend::GtkBackend::tryStart()) return gtk;
    return terminal::TerminalBackend::tryStart();
}

}  // namespace ui
