/*
 * Prefers the GTK backend and falls back to the terminal backend when startGtkBackend yields none.
 */
#include "wizard/app/ui/GtkBackendLoader.h"
#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/app/ui/terminal/TerminalBackend.h"

namespace ui {

std::unique_ptr<IUiBackend> chooseBackend()
{
    if (auto gtk = startGtkBackend()) return gtk;
    return terminal::TerminalBackend::tryStart();
}

}  // namespace ui
