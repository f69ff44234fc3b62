// The entry points of the module that carries the GTK backend.
#include "wizard/app/ui/GtkBackendModule.h"

#include <type_traits>

#include "wizard/app/ui/gtk/DisplayLoss.h"
#include "wizard/app/ui/gtk/GtkBackend.h"

extern "C" {

[[gnu::visibility("default")]] ui::IUiBackend* qvStartGtkBackend()
{
    return ui::gtkbackend::GtkBackend::tryStart().release();
}

[[gnu::visibility("default")]] bool qvGtkDisplayWasLost()
{
    return ui::gtkbackend::displayWasLost();
}

}  // extern "C"

// The loader calls them through these types.
static_assert(std::is_same_v<decltype(&qvStartGtkBackend), ui::StartGtkBackendFunction>);
static_assert(std::is_same_v<decltype(&qvGtkDisplayWasLost), ui::GtkDisplayWasLostFunction>);
