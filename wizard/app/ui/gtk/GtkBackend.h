#pragma once
// The backend for a display: the sheet as a GTK 3 window of plain widgets (a
// GtkStack of pages made on their first activation, and our own row of wizard
// buttons; each page carries its own header, or the watermark in its
// template's margin) and each open dialog as a modal window centred over it.
// Templates are laid out in the dialog units of GTK's font; the sheet is
// sized once, to its largest page. It runs on the UI thread that started it,
// the only thread that touches GTK: other threads reach it through the UI
// loop, whose wake-up wakes GLib's default context. Timers are GLib timeouts.
//
// A lost display (the X server ended, the connection broke) does not end the
// process, as GDK's own handler would: the loop cancels the open dialogs and
// closes the sheet as its close box would, so that the run ends through its
// normal path, and the toolkit is not called to wait for the display again.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "wizard/app/ui/IUiBackend.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/app/ui/gtk/GtkTemplateView.h"
#include "wizard/app/ui/gtk/SheetPageLayout.h"

namespace ui::gtkbackend {

class GtkBackend final : public IUiBackend
{
public:
    // Starts GTK on the calling thread; nullptr when no display can be opened.
    static std::unique_ptr<GtkBackend> tryStart();
    ~GtkBackend() override;

    void wake() override;
    void pumpUntil(UiLoop& loop, const std::function<bool()>& done) override;
    void beep() override;
    void sheetEnded(UiLoop& loop) override;
    void loopShutDown() override;

    // For test drivers, on the UI thread: the widgets shown now.
    GtkWidget* sheetWindow() const { return _sheetWindow; }
    GtkWidget* buttonWidget(WizardButton button) const;
    GtkWidget* controlWidget(WindowId window, int controlId) const;
    // An open dialog's window, or nullptr.
    GtkWidget* dialogWidget(WindowId dialog) const;
    // Save the sheet window's, or an open dialog's, picture as PNG; its size
    // in pixels, or {0, 0} when the window is not shown.
    std::pair<int, int> saveSheetPicture(const std::string& path) const;
    std::pair<int, int> saveDialogPicture(WindowId dialog, const std::string& path) const;
    // The size in pixels a dialog window takes: its template's area and the border.
    std::pair<int, int> dialogWindowSize(const DialogWindow& window) const;

private:
    explicit GtkBackend(DialogUnits units) : _units(units) {}
    // What a lost display does: every open dialog ends with Cancel, then the
    // sheet's close box.
    void _cancelEverything(UiLoop& loop);
    void _sync(UiLoop& loop);
    void _syncSheet(UiLoop& loop, WizardSheet& sheet);
    void _syncDialogs(UiLoop& loop);
    void _buildSheetWindow(UiLoop& loop, WizardSheet& sheet);
    void _destroySheetWindow();
    GtkTemplateView& _viewOf(UiLoop& loop, TemplateWindow& window);

    static gboolean onSheetDelete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean onDialogDelete(GtkWidget*, GdkEvent*, gpointer data);
    // Esc: the sheet's Cancel button, a dialog's Cancel, as in a property sheet.
    static gboolean onSheetKey(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean onDialogKey(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static void onWizardButton(GtkButton* button, gpointer data);

    const DialogUnits _units;
    UiLoop* _loop = nullptr;  // during pumpUntil
    WizardSheet* _sheet = nullptr;
    GtkWidget* _sheetWindow = nullptr;
    GtkWidget* _stack = nullptr;
    std::optional<SheetPageLayout> _pageLayout;  // the shown sheet's
    std::map<WizardButton, GtkWidget*> _buttons;
    std::map<WindowId, std::unique_ptr<GtkTemplateView>> _views;
    std::map<WindowId, GtkWidget*> _pageBoxes;       // stack children
    std::map<WindowId, GtkWidget*> _dialogWindows;
    std::map<WindowId, unsigned> _dialogFrontRequests;
};

}  // namespace ui::gtkbackend
