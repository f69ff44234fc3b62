#pragma once
// The GTK widgets of one template window (a page or a dialog): a template
// layout with a widget per control, each in the cell its template gives in
// dialog units; texts wrap or are shortened to their cell. It
// shows the window's control state (sync) and passes the user's clicks,
// toggles, typing, row clicks and link activations to the window. UI thread
// only; a signal that arrives after the window was closed is ignored.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wizard/app/ui/TemplateWindow.h"
#include "wizard/app/ui/gtk/DialogUnits.h"

namespace ui::gtkbackend {

class GtkTemplateView
{
public:
    GtkTemplateView(UiLoop& loop, TemplateWindow& owner, const DialogUnits& units);
    ~GtkTemplateView();
    GtkTemplateView(const GtkTemplateView&) = delete;
    GtkTemplateView& operator=(const GtkTemplateView&) = delete;

    WindowId windowId() const { return _windowId; }
    // The template layout, held by this view until it goes.
    GtkWidget* widget() const { return _layout; }
    GtkWidget* control(int id) const;
    // The owner, while its window still exists; nullptr after.
    TemplateWindow* owner() const;

    // The window's control state onto the widgets.
    void sync();

private:
    struct Binding {
        GtkTemplateView* view;
        int controlId;
    };

    GtkWidget* _make(const ControlState& control, const GdkRectangle& cell, GSList*& radioGroup);
    void _syncControl(const ControlState& control, GtkWidget* widget);
    void _connect(GtkWidget* widget, const char* signal, GCallback callback, int controlId);

    static void onClicked(GtkButton* button, gpointer data);
    static void onToggled(GtkToggleButton* button, gpointer data);
    static void onEditChanged(GtkEditable* editable, gpointer data);
    static gboolean onLinkActivated(GtkLabel* label, gchar* uri, gpointer data);
    static gboolean onRowButton(GtkWidget* view, GdkEventButton* event, gpointer data);

    UiLoop& _loop;
    TemplateWindow& _owner;
    WindowId _windowId;
    DialogUnits _units;
    GtkWidget* _layout = nullptr;
    std::map<int, GtkWidget*> _controls;
    std::map<int, std::vector<std::u16string>> _shownRows;
    int _shownFocus = 0;
    bool _syncing = false;
    std::vector<std::unique_ptr<Binding>> _bindings;
};

// UTF-16 to UTF-8 for GTK (unpaired surrogates become U+FFFD).
std::string utf8Of(const std::u16string& text);
// "&" mnemonics as GTK's "_" ("&&" is a plain "&", a plain "_" is doubled).
std::string mnemonicLabel(const std::u16string& text);
// A picture of our artwork, or nullptr.
GdkPixbuf* artworkPixbuf(int resourceId);

}  // namespace ui::gtkbackend
