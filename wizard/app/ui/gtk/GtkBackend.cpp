/*
 * Shows the UI loop's active wizard sheet and its open modal dialogs with GTK, and pumps GLib's
 * default context until a caller's condition holds. pumpUntil alternates loop.dispatch, a _sync
 * whenever the loop was invalidated, and a blocking GLib iteration bounded by the next timer.
 * _sync mirrors the loop into widgets: one view per window id in _views, plus the sheet's stack
 * pages and the dialog windows, dropped once the loop no longer has that id. Static signal
 * handlers reach the sheet or a dialog only while _loop is set by a pump. After a lost X
 * connection the pump cancels everything once and then polls.
 */
#include "wizard/app/ui/gtk/GtkBackend.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/Shared/Debugging/QvDebug.h"

#include "wizard/app/ui/Artwork.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/gtk/DeadConnectionBuffer.h"
#include "wizard/app/ui/gtk/DisplayLoss.h"
#include "wizard/app/ui/gtk/TemplateLayout.h"

namespace ui::gtkbackend {

namespace {

// The picture of a shown top-level window as PNG; its size, or {0, 0}.
std::pair<int, int> saveWindowPicture(GtkWidget* toplevel, const std::string& path)
{
    // A widget that was never realized has no GdkWindow, so nothing is saved and the answer is {0,
    // 0}.
    GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!window) return {0, 0};
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    if (!picture) return {0, 0};
    const bool saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved ? std::pair{width, height} : std::pair{0, 0};
}

constexpr std::chrono::milliseconds kLostDisplayPollInterval{20};

// Set by onDisplayIoError; the pump, loopShutDown and displayWasLost only read it.
std::atomic<bool> gDisplayLost{false};

// Xlib calls this when the connection breaks; GDK's own would end the process.
int onDisplayIoError(Display*)
{
    // The exchange makes only the first report of a loss be logged.
    if (!gDisplayLost.exchange(true)) {
        QvDebug::logMessage(3, nullptr, nullptr, u"%s", u"The connection to the display was lost");
    }
    return 0;
}

// Returning marks the connection dead (later calls on it do nothing) instead
// of ending the process: the loop ends the windows itself.
void onDisplayIoErrorExit(Display* display, void*)
{
    giveDeadConnectionRoom(display);
}

ModalDialog* openDialogOf(UiLoop& loop, WindowId window)
{
    for (ModalDialog* dialog : loop.openDialogs()) {
        if (dialog->windowId() == window) return dialog;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<GtkBackend> GtkBackend::tryStart()
{
    // Fails when GTK cannot open a display, and answers nullptr so the chooser can fall back.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    // The handlers are Xlib's, so they are installed only when GDK runs on X11.
    if (display && GDK_IS_X11_DISPLAY(display)) {
        // Cleared on each start, so a loss seen by an earlier backend in the process does not
        // cancel this one at once.
        gDisplayLost = false;
        XSetIOErrorHandler(onDisplayIoError);
        XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), onDisplayIoErrorExit, nullptr);
    }
    return std::unique_ptr<GtkBackend>(new GtkBackend(DialogUnits::ofDefaultFont()));
}

// Widgets are only ever destroyed here or in a sync, both on the UI thread;
// by the time the destructor runs, loopShutDown has left nothing.
GtkBackend::~GtkBackend() = default;

void GtkBackend::loopShutDown()
{
    // The sheet window goes first; destroying it also erases the views of its page boxes.
    _destroySheetWindow();
    _views.clear();
    for (auto& [id, window] : _dialogWindows) gtk_widget_destroy(window);
    _dialogWindows.clear();
    _pageBoxes.clear();
    _dialogFrontRequests.clear();
    // A lost display's source stays ready for ever.
    while (!gDisplayLost && g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool displayWasLost()
{
    return gDisplayLost;
}

void GtkBackend::_cancelEverything(UiLoop& loop)
{
    // A copy, because ending a dialog may change the loop's list while it is walked.
    const std::vector<ModalDialog*> dialogs = loop.openDialogs();
    // Topmost first. A dialog with a Cancel control gets it clicked, so its own Cancel handling
    // runs; one without is ended with kIdCancel directly.
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog) {
        if ((*dialog)->window().control(kIdCancel)) (*dialog)->clickControl(kIdCancel);
        else (*dialog)->endDialog(kIdCancel);
    }
    // The sheet goes through closeWindow, so the page's onQueryCancel can still refuse.
    if (WizardSheet* sheet = loop.activeSheet()) sheet->closeWindow();
}

void GtkBackend::wake()
{
    // Wakes the UI thread's wait in the default context; nothing runs here.
    g_main_context_wakeup(nullptr);
}

void GtkBackend::beep()
{
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

void GtkBackend::pumpUntil(UiLoop& loop, const std::function<bool()>& done)
{
    // The previous loop pointer is restored on the way out, so a nested pump does not leave the
    // handlers pointing at its loop.
    UiLoop* const outer = std::exchange(_loop, &loop);
    // What is to be shown is there before any queued work runs.
    _sync(loop);
    bool cancelledForLostDisplay = false;
    for (;;) {
        // Queued work and due timers run before the redraw, so a batch of changes costs one sync.
        loop.dispatch();
        // The cancel happens once per pump; after it the pump only polls until done.
        if (gDisplayLost && !cancelledForLostDisplay) {
            cancelledForLostDisplay = true;
            _cancelEverything(loop);
        }
        if (loop.takeInvalidated()) _sync(loop);
        if (done()) break;
        if (gDisplayLost) {
            // GLib's display source would be ready for ever: the loop only looks
            // for queued work and due timers now, a few times a second.
            std::this_thread::sleep_for(kLostDisplayPollInterval);
            continue;
        }
        // Without a due timer, the iteration below waits until GLib has an event or wake is
        // called.
        GSource* timer = nullptr;
        if (const auto due = loop.nextTimerDue()) {
            // The wait is clamped to 0..60000 ms. A timer due 250 ms ago gives 0, and one due in
            // 90 s gives 60000, after which the pump just goes round again.
            const auto wait = std::clamp<std::int64_t>((*due - loop.now()).count(), 0, 60000);
            timer = g_timeout_source_new(static_cast<guint>(wait));
            // The callback only removes the source; it exists to end the blocking iteration when
            // the timer is due.
            g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(timer, nullptr);
        }
        g_main_context_iteration(nullptr, TRUE);
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
    }
    _sync(loop);
    _loop = outer;
}

void GtkBackend::sheetEnded(UiLoop& loop)
{
    _sync(loop);
}

GtkTemplateView& GtkBackend::_viewOf(UiLoop& loop, TemplateWindow& window)
{
    // operator[] makes an empty slot for a new id, which is then filled, so each window id gets
    // one view that later syncs reuse.
    auto& view = _views[window.windowId()];
    if (!view) view = std::make_unique<GtkTemplateView>(loop, window, _units);
    return *view;
}

void GtkBackend::_sync(UiLoop& loop)
{
    // Views of windows that are gone go first, before anything reads them.
    for (auto it = _views.begin(); it != _views.end();) {
        if (loop.hasWindow(it->first)) {
            ++it;
            continue;
        }
        const WindowId gone = it->first;
        it = _views.erase(it);  // the view's widgets leave their container first
        // The page box or dialog window kept under the same id is destroyed after its view.
        if (const auto box = _pageBoxes.find(gone); box != _pageBoxes.end()) {
            gtk_widget_destroy(box->second);
            _pageBoxes.erase(box);
        }
        if (const auto dialog = _dialogWindows.find(gone); dialog != _dialogWindows.end()) {
            gtk_widget_destroy(dialog->second);
            _dialogWindows.erase(dialog);
        }
        _dialogFrontRequests.erase(gone);
    }
    WizardSheet* sheet = loop.activeSheet();
    // A different active sheet, or none, tears the old window down; _syncSheet builds a new one
    // for the new sheet.
    if (sheet != _sheet) _destroySheetWindow();
    _sheet = sheet;
    if (sheet) _syncSheet(loop, *sheet);
    _syncDialogs(loop);
}

void GtkBackend::_buildSheetWindow(UiLoop& loop, WizardSheet& sheet)
{
    _sheetWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(_sheetWindow), utf8Of(loop.resources().string(sheet.captionId())).c_str());
    gtk_window_set_resizable(GTK_WINDOW(_sheetWindow), FALSE);
    // Only the known icon artwork is asked for; any other icon id asks for artwork 0.
    if (GdkPixbuf* icon = artworkPixbuf(sheet.iconId() == kIconArtwork ? kIconArtwork : 0)) {
        gtk_window_set_icon(GTK_WINDOW(_sheetWindow), icon);
        g_object_unref(icon);
    }
    // Closing and Escape are intercepted so that the sheet decides whether it ends.
    g_signal_connect(_sheetWindow, "delete-event", G_CALLBACK(onSheetDelete), this);
    g_signal_connect(_sheetWindow, "key-press-event", G_CALLBACK(onSheetKey), this);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(_sheetWindow), outer);

    // Every page has the sheet's size, that of its largest page, known before
    // any page is made; no page asks for more.
    _pageLayout.emplace(loop.resources(), sheet, _units);
    _stack = gtk_stack_new();
    gtk_stack_set_homogeneous(GTK_STACK(_stack), TRUE);
    gtk_widget_set_size_request(_stack, _pageLayout->width(), _pageLayout->height());
    gtk_box_pack_start(GTK_BOX(outer), _stack, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(outer), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 8);
    // pack_end fills from the right, so the row reads Back, Next, Finish, Cancel from left to
    // right.
    for (const WizardButton button : {kButtonCancel, kButtonFinish, kButtonNext, kButtonBack}) {
        // The labels start empty and are set on every sync from the sheet's button texts.
        GtkWidget* widget = gtk_button_new_with_mnemonic("");
        // The WizardButton is stored on the widget, so one clicked handler serves all four
        // buttons.
        g_object_set_data(G_OBJECT(widget), "qv-button", GINT_TO_POINTER(button));
        g_signal_connect(widget, "clicked", G_CALLBACK(onWizardButton), this);
        gtk_box_pack_end(GTK_BOX(row), widget, FALSE, FALSE, 0);
        _buttons[button] = widget;
    }
    gtk_box_pack_start(GTK_BOX(outer), row, FALSE, FALSE, 0);
    gtk_widget_show_all(_sheetWindow);
}

void GtkBackend::_destroySheetWindow()
{
    if (!_sheetWindow) return;
    for (auto& [id, box] : _pageBoxes) _views.erase(id);
    _pageBoxes.clear();
    gtk_widget_destroy(_sheetWindow);
    _sheetWindow = nullptr;
    _pageLayout.reset();
    _buttons.clear();
    // The handlers check _sheet, so they ignore events until _sync sets it again.
    _sheet = nullptr;
}

void GtkBackend::_syncSheet(UiLoop& loop, WizardSheet& sheet)
{
    if (!_sheetWindow) _buildSheetWindow(loop, sheet);
    gtk_widget_set_visible(_sheetWindow, sheet.isWindowVisible());

    // A current page whose window is not open yet has nothing to show, so only the buttons are
    // synced.
    if (WizardPage* page = sheet.currentPage(); page && page->isOpen()) {
        GtkTemplateView& view = _viewOf(loop, *page);
        GtkWidget*& box = _pageBoxes[page->windowId()];
        // A page's box is made on its first sync and stays in the stack until its window goes or
        // the sheet window is destroyed.
        if (!box) {
            box = _pageLayout->makePage(loop.resources(), *page, view.widget());
            gtk_stack_add_named(GTK_STACK(_stack), box, std::to_string(page->windowId()).c_str());
        }
        view.sync();
        gtk_stack_set_visible_child(GTK_STACK(_stack), box);

    }
    for (const auto& [button, widget] : _buttons) {
        gtk_button_set_label(GTK_BUTTON(widget), mnemonicLabel(sheet.buttonText(button)).c_str());
        gtk_widget_set_sensitive(widget, sheet.isEnabled(button));
        gtk_widget_set_visible(widget, sheet.isShown(button));
    }
}

void GtkBackend::_syncDialogs(UiLoop& loop)
{
    for (ModalDialog* dialog : loop.openDialogs()) {
        if (!dialog->isOpen()) continue;
        GtkTemplateView& view = _viewOf(loop, *dialog);
        GtkWidget*& window = _dialogWindows[dialog->windowId()];
        if (!window) {
            window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_title(GTK_WINDOW(window), utf8Of(dialog->window().caption()).c_str());
            gtk_window_set_modal(GTK_WINDOW(window), TRUE);
            gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
            if (_sheetWindow) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(_sheetWindow));
            gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
            // The id is stored on the window so the delete handler can look the dialog up in
            // openDialogs instead of holding a pointer to it.
            g_object_set_data(G_OBJECT(window), "qv-window", GSIZE_TO_POINTER(dialog->windowId()));
            g_signal_connect(window, "delete-event", G_CALLBACK(onDialogDelete), this);
            g_signal_connect(window, "key-press-event", G_CALLBACK(onDialogKey), this);
            // A dialog is as large as its template says (the border lies
            // inside the request).
            gtk_container_set_border_width(GTK_CONTAINER(view.widget()), kTemplateBorder);
            const auto [width, height] = dialogWindowSize(dialog->window());
            gtk_widget_set_size_request(view.widget(), width, height);
            gtk_container_add(GTK_CONTAINER(window), view.widget());
            gtk_widget_show_all(window);
        }
        view.sync();
        unsigned& shownRequests = _dialogFrontRequests[dialog->windowId()];
        // The shown count starts at 0. A dialog with frontRequests 2 is presented on its first
        // sync, and again only when its count becomes 3.
        if (dialog->frontRequests() != shownRequests) {
            shownRequests = dialog->frontRequests();
            gtk_window_present(GTK_WINDOW(window));
        }
    }
}

GtkWidget* GtkBackend::buttonWidget(WizardButton button) const
{
    const auto found = _buttons.find(button);
    return found == _buttons.end() ? nullptr : found->second;
}

GtkWidget* GtkBackend::controlWidget(WindowId window, int controlId) const
{
    const auto found = _views.find(window);
    // nullptr when the window has no view yet.
    return found == _views.end() ? nullptr : found->second->control(controlId);
}

GtkWidget* GtkBackend::dialogWidget(WindowId dialog) const
{
    const auto found = _dialogWindows.find(dialog);
    return found == _dialogWindows.end() ? nullptr : found->second;
}

std::pair<int, int> GtkBackend::saveSheetPicture(const std::string& path) const
{
    return saveWindowPicture(_sheetWindow, path);
}

std::pair<int, int> GtkBackend::saveDialogPicture(WindowId dialog, const std::string& path) const
{
    return saveWindowPicture(dialogWidget(dialog), path);
}

std::pair<int, int> GtkBackend::dialogWindowSize(const DialogWindow& window) const
{
    // A 100 by 50 unit template with char width 8 and height 16 gives 200 by 100 pixels, before
    // the border is added on both sides.
    return {_units.pixelsX(window.width()) + 2 * kTemplateBorder,
            _units.pixelsY(window.height()) + 2 * kTemplateBorder};
}

gboolean GtkBackend::onSheetDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* backend = static_cast<GtkBackend*>(data);
    // Events from a sheet window that is no longer the loop's active sheet, or that arrive outside
    // any pump, are ignored.
    if (backend->_loop && backend->_sheet && backend->_loop->activeSheet() == backend->_sheet) {
        backend->_sheet->closeWindow();
    }
    return TRUE;  // the sheet decides; the window goes when the sheet ends
}

gboolean GtkBackend::onDialogDelete(GtkWidget* widget, GdkEvent*, gpointer data)
{
    auto* backend = static_cast<GtkBackend*>(data);
    // Outside a pump there is no loop to find the dialog in, and the window stays open.
    if (!backend->_loop) return TRUE;
    const auto window = static_cast<WindowId>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), "qv-window")));
    // A window whose dialog has already left openDialogs is ignored.
    if (ModalDialog* dialog = openDialogOf(*backend->_loop, window)) {
        if (dialog->window().control(kIdCancel)) dialog->clickControl(kIdCancel);
        else dialog->endDialog(kIdCancel);
    }
    return TRUE;
}

gboolean GtkBackend::onSheetKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    // Returning FALSE passes other keys on to the focused widget.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    auto* backend = static_cast<GtkBackend*>(data);
    if (backend->_loop && backend->_sheet && backend->_loop->activeSheet() == backend->_sheet) {
        backend->_sheet->pressCancel();
    }
    return TRUE;
}

gboolean GtkBackend::onDialogKey(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    // Escape on a dialog acts like its close box.
    return onDialogDelete(widget, nullptr, data);
}

void GtkBackend::onWizardButton(GtkButton* button, gpointer data)
{
    auto* backend = static_cast<GtkBackend*>(data);
    if (!backend->_loop || !backend->_sheet || backend->_loop->activeSheet() != backend->_sheet) return;
    switch (static_cast<WizardButton>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qv-button")))) {
    case kButtonBack: backend->_sheet->pressBack(); break;
    case kButtonNext: backend->_sheet->pressNext(); break;
    case kButtonFinish: backend->_sheet->pressFinish(); break;
    case kButtonCancel: backend->_sheet->pressCancel(); break;
    }
}

}  // namespace ui::gtkbackend
