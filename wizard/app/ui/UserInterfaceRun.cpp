/*
 * Asks the chooser for a backend. Without one it writes the message to standard error and the log
 * and fails. With one it makes the loop over it, runs show, and shuts the loop down.
 */
#include "wizard/app/ui/UserInterfaceRun.h"

#include <cstdio>

#include "runtime/Shared/Debugging/QvDebug.h"

namespace ui {

QvResult runUserInterface(const ResourceTables& resources, const std::function<QvResult(UiLoop&)>& show,
                          const BackendChooser& choose)
{
    std::unique_ptr<IUiBackend> backend = choose ? choose() : nullptr;
    if (!backend) {
        std::fputs("The wizard cannot be shown: no display and no terminal.\n", stderr);
        std::fflush(stderr);
        QvDebug::logMessage(3, nullptr, nullptr, u"%s", kCannotShowMessage);
        return QvResult(QvError::ePreconditionFailed);
    }
    const std::shared_ptr<UiLoop> loop = UiLoop::make(std::move(backend), resources);
    const QvResult result = show(*loop);
    // Shutdown waits until show has returned, so any caller still blocked on the loop is answered
    // before the loop is released.
    loop->shutdown();
    return result;
}

}  // namespace ui
