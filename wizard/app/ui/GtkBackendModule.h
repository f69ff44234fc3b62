#pragma once
// The entry points of the GTK backend's module (built beside the program, see
// GtkBackendLoader.h), looked up by these names once the module is loaded. The
// module takes the program's own classes from the program itself.

namespace ui {

class IUiBackend;

// Starts GTK on the calling thread: the backend, which the caller then owns,
// or nullptr when no display can be opened.
using StartGtkBackendFunction = IUiBackend* (*)();
inline constexpr char kStartGtkBackendSymbol[] = "qvStartGtkBackend";

// Whether the backend lost its display's connection in this process.
using GtkDisplayWasLostFunction = bool (*)();
inline constexpr char kGtkDisplayWasLostSymbol[] = "qvGtkDisplayWasLost";

}  // namespace ui
