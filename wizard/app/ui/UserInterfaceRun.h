#pragma once
// The UI thread's run of the user interface: it chooses the backend (GTK when
// a display can be opened, else the terminal when standard input and output
// are terminals), makes the UI loop over the resources, lets `show` build and
// run the sheets on it, and shuts the loop down (every blocked caller is
// answered) before it returns.
//
// Called on the thread that is to be the UI thread, never on the process's
// main thread: the toolkit starts and is used on this thread only.

#include <functional>
#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/ui/UiLoop.h"

namespace ui {

// The backend for this thread, or nullptr when nothing can be shown.
using BackendChooser = std::function<std::unique_ptr<IUiBackend>()>;

// GTK, else the terminal, else nullptr.
std::unique_ptr<IUiBackend> chooseBackend();

inline constexpr char16_t kCannotShowMessage[] = u"The wizard cannot be shown: no display and no terminal.";

// What show answers; without a backend, writes kCannotShowMessage to standard
// error, logs it at level 3 and answers ePreconditionFailed (the UI plugin
// stops with it and the program ends with a non-zero status).
QvResult runUserInterface(const ResourceTables& resources, const std::function<QvResult(UiLoop&)>& show,
                          const BackendChooser& choose = chooseBackend);

}  // namespace ui
