#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/app/ui/terminal/TerminalBackend.h"

namespace ui {

std::unique_ptr<IUiBackend> chooseBackend()
{
    return terminal::TerminalBackend::tryStart();
}

}  // namespace ui
