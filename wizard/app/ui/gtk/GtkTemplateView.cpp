/*
 * Builds one GTK widget per control of a template window, places each in the cell its dialog-unit
 * rectangle maps to, and keeps the widgets in step with the window's ControlState through sync().
 * User actions go the other way: signal handlers receive a Binding that pairs this view with a
 * control id and call clickControl, setText or pickRow on the owning TemplateWindow. While sync()
 * writes to widgets, _syncing is set, so the click, toggle and edit handlers ignore the signals
 * those writes raise. Once the window has closed or its id has changed, owner() returns nullptr
 * and late signals do nothing. The free helpers convert UTF-16 text, & mnemonics and artwork PNGs
 * into what GTK takes.
 */
#include "wizard/app/ui/gtk/GtkTemplateView.h"

#include <algorithm>

#include "wizard/app/ui/Artwork.h"
#include "wizard/app/ui/gtk/TemplateLayout.h"

namespace ui::gtkbackend {

// Converts one code point at a time. A high surrogate followed by a low one becomes a single code
// point: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any unpaired surrogate
// becomes U+FFFD.
std::string utf8Of(const std::u16string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // The pre-increment consumes the low surrogate, so the loop does not visit it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // g_unichar_to_utf8 writes at most six bytes and no terminator, so only the returned count
        // is appended.
        gchar encoded[6];
        bytes.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), encoded)));
    }
    return bytes;
}

// Turns & mnemonic markers into GTK's underscore form. A literal _ is doubled so GTK shows it, &&
// becomes one shown &, and a lone & marks the next character. For example, u"Save && _Quit &Now"
// becomes "Save & __Quit _Now".
std::string mnemonicLabel(const std::u16string& text)
{
    std::u16string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'_') {
            converted += u"__";
        } else if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            converted += u'&';
            ++i;
        } else if (text[i] == u'&') {
            converted += u'_';
        } else {
            converted += text[i];
        }
    }
    return utf8Of(converted);
}

// Returns a pixbuf holding one reference the caller must release, or nullptr when the resource has
// no bytes or decoding fails.
GdkPixbuf* artworkPixbuf(int resourceId)
{
    const std::span<const unsigned char> png = artworkPng(resourceId);
    if (png.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    // Close must succeed as well, because it finishes decoding. The loader owns its pixbuf, so the
    // pixbuf takes its own reference before the loader is released.
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

namespace {

// "Read the <a>help pages</a>." as Pango markup with one link.
std::string linkMarkup(const std::u16string& text)
{
    // Only the first <a> and the first </a> count. If either is missing, or they come in reverse
    // order, the whole text is escaped and shown with no link.
    const std::size_t open = text.find(u"<a>");
    const std::size_t close = text.find(u"</a>");
    // Each piece loses its mnemonic marker and is markup-escaped, so characters such as < in the
    // text show as written.
    const auto escaped = [](const std::u16string& part) {
        const std::string bytes = utf8Of(withoutMnemonic(part));
        gchar* markup = g_markup_escape_text(bytes.c_str(), static_cast<gssize>(bytes.size()));
        std::string result(markup);
        g_free(markup);
        return result;
    };
    if (open == std::u16string::npos || close == std::u16string::npos || close < open) return escaped(text);
    // The offsets 3 and 4 are the lengths of "<a>" and "</a>". The link points at "#", and
    // onLinkActivated handles activation itself.
    return escaped(text.substr(0, open)) + "<a href=\"#\">" + escaped(text.substr(open + 3, close - open - 3)) + "</a>" +
           escaped(text.substr(close + 4));
}

// The title is bold at 150% size, which is why _make fits TitleLabel cells with 1.5 times the line
// height.
std::string titleMarkup(const std::u16string& text)
{
    gchar* escaped = g_markup_escape_text(utf8Of(withoutMnemonic(text)).c_str(), -1);
    std::string markup = std::string("<span weight=\"bold\" size=\"150%\">") + escaped + "</span>";
    g_free(escaped);
    return markup;
}

// The theme's minimum heights and paddings are made for free layouts: within
// them, a 12-unit edit or a 14-unit button would not fit its cell.
constexpr const char* kCompactControls = R"(
.qv-template entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
.qv-template button { min-height: 0; min-width: 0; padding: 1px 6px; }
.qv-template checkbutton, .qv-template radiobutton { min-height: 0; padding-top: 0; padding-bottom: 0; }
.qv-template check, .qv-template radio { margin-top: 0; margin-bottom: 0; }
)";

// Installs the compact CSS once per screen. The data key set on the screen marks that it is done,
// so later views skip it. The screen keeps the provider after this function drops its own
// reference.
void useCompactControls(GdkScreen* screen)
{
    if (!screen || g_object_get_data(G_OBJECT(screen), "qv-compact-controls")) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kCompactControls, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_object_set_data(G_OBJECT(screen), "qv-compact-controls", GINT_TO_POINTER(1));
}

// The label wraps within its cell's width and is shortened on the last line
// its cell's height holds.
void fitToCell(GtkWidget* label, int cellHeight, int lineHeight)
{
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // The line count is the cell height divided by the line height: a 40-pixel cell with 13-pixel
    // lines holds 3 lines. It is at least 1, even for a cell shorter than a line or a zero line
    // height.
    gtk_label_set_lines(GTK_LABEL(label), std::max(1, cellHeight / std::max(1, lineHeight)));
}

// A button's text, fitted to the button's cell. GTK makes a new label for
// every new text, so an unchanged text is left alone.
void setButtonText(GtkWidget* button, const std::u16string& text, int lineHeight)
{
    const std::string label = mnemonicLabel(text);
    const char* shown = gtk_button_get_label(GTK_BUTTON(button));
    // An unchanged label returns early, so the button's label widget and its fitting are kept.
    if (shown && label == shown) return;
    gtk_button_set_label(GTK_BUTTON(button), label.c_str());
    // The label child is fitted to the height requested for the button, so wrapping and
    // ellipsizing follow the button's cell.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button)); child && GTK_IS_LABEL(child)) {
        int height = 0;
        gtk_widget_get_size_request(button, nullptr, &height);
        fitToCell(child, height, lineHeight);
    }
}

}  // namespace

// The layout is ref-sunk so that the view owns it whatever container it is later put in. The
// destructor destroys it and drops that reference.
GtkTemplateView::GtkTemplateView(UiLoop& loop, TemplateWindow& owner, const DialogUnits& units)
    : _loop(loop), _owner(owner), _windowId(owner.windowId()), _units(units)
{
    _layout = templateLayoutNew();
    g_object_ref_sink(_layout);
    useCompactControls(gtk_widget_get_screen(_layout));
    gtk_style_context_add_class(gtk_widget_get_style_context(_layout), "qv-template");
    GSList* radioGroup = nullptr;
    for (const ControlState& control : owner.window().controls()) {
        // A radio button joins the group of the previous radio button until a control with
        // groupStart begins a new group.
        if (control.groupStart) radioGroup = nullptr;
        const GdkRectangle cell = _units.cell(control.x, control.y, control.width, control.height);
        GtkWidget* widget = _make(control, cell, radioGroup);
        // A kind that makes no widget gets no entry in _controls, so control() returns nullptr for
        // it and sync() skips it.
        if (!widget) continue;
        templateLayoutPut(_layout, widget, cell);
        _controls[control.id] = widget;
    }
    // show_all must come before sync(), which then hides the invisible controls. In the reverse
    // order, show_all would reveal them again.
    gtk_widget_show_all(_layout);
    sync();
}

GtkTemplateView::~GtkTemplateView()
{
    gtk_widget_destroy(_layout);
    g_object_unref(_layout);
}

TemplateWindow* GtkTemplateView::owner() const
{
    // The stored reference cannot tell by itself whether the window has closed or now carries
    // another id. These checks make handlers and sync() do nothing in that case.
    return _loop.hasWindow(_windowId) && _owner.isOpen() && _owner.windowId() == _windowId ? &_owner : nullptr;
}

GtkWidget* GtkTemplateView::control(int id) const
{
    const auto found = _controls.find(id);
    return found == _controls.end() ? nullptr : found->second;
}

void GtkTemplateView::_connect(GtkWidget* widget, const char* signal, GCallback callback, int controlId)
{
    // Each Binding is its own heap object, so the pointer handed to GLib stays valid as the vector
    // grows, for as long as the view lives.
    _bindings.push_back(std::make_unique<Binding>(Binding{this, controlId}));
    g_signal_connect(widget, signal, callback, _bindings.back().get());
}

// Creates the widget for one control kind and connects its signals. CommandLink keeps its two
// labels under "qv-main" and "qv-note", and ListView returns a scrolled window with the tree view
// under "qv-list". _syncControl and sync() use these keys to reach the inner widgets.
GtkWidget* GtkTemplateView::_make(const ControlState& control, const GdkRectangle& cell, GSList*& radioGroup)
{
    const int lineHeight = _units.lineHeight();
    GtkWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::Label:
        widget = gtk_label_new(nullptr);
        fitToCell(widget, cell.height, lineHeight);
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        gtk_label_set_yalign(GTK_LABEL(widget), 0);
        break;
    case ControlKind::TitleLabel:
        widget = gtk_label_new(nullptr);
        fitToCell(widget, cell.height, lineHeight * 3 / 2);
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        gtk_label_set_yalign(GTK_LABEL(widget), 0);
        break;
    case ControlKind::CheckBox:
        widget = gtk_check_button_new_with_mnemonic("");
        _connect(widget, "toggled", G_CALLBACK(onToggled), control.id);
        break;
    case ControlKind::RadioButton:
        widget = gtk_radio_button_new_with_mnemonic(radioGroup, "");
        radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget));
        _connect(widget, "toggled", G_CALLBACK(onToggled), control.id);
        break;
    case ControlKind::CommandLink: {
        widget = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        GtkWidget* main = gtk_label_new(nullptr);
        GtkWidget* note = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(main), 0);
        gtk_label_set_xalign(GTK_LABEL(note), 0);
        gtk_label_set_ellipsize(GTK_LABEL(main), PANGO_ELLIPSIZE_END);
        // The note has the lines below the main text, within the button's padding.
        fitToCell(note, cell.height - lineHeight - 8, lineHeight);
        gtk_box_pack_start(GTK_BOX(box), main, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), note, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(widget), box);
        g_object_set_data(G_OBJECT(widget), "qv-main", main);
        g_object_set_data(G_OBJECT(widget), "qv-note", note);
        _connect(widget, "clicked", G_CALLBACK(onClicked), control.id);
        break;
    }
    case ControlKind::PushButton:
        widget = gtk_button_new_with_mnemonic("");
        _connect(widget, "clicked", G_CALLBACK(onClicked), control.id);
        break;
    case ControlKind::Edit:
        widget = gtk_entry_new();
        // No width in characters is asked for, so the cell alone gives the entry its width.
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 0);
        gtk_entry_set_visibility(GTK_ENTRY(widget), control.password ? FALSE : TRUE);
        _connect(widget, "changed", G_CALLBACK(onEditChanged), control.id);
        break;
    case ControlKind::ProgressBar:
        widget = gtk_progress_bar_new();
        break;
    case ControlKind::ListView: {
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        // The tree view holds its own reference to the store, so the store lives as long as the
        // view.
        g_object_unref(store);
        GtkTreeViewColumn* column =
            gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
        // The press handler is connected to the tree view itself, not to the scrolled window that
        // is placed in the layout.
        _connect(list, "button-press-event", G_CALLBACK(onRowButton), control.id);
        widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(widget), list);
        g_object_set_data(G_OBJECT(widget), "qv-list", list);
        break;
    }
    case ControlKind::Link:
        // One line; a long one (a path) keeps its start and its end.
        widget = gtk_label_new(nullptr);
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        _connect(widget, "activate-link", G_CALLBACK(onLinkActivated), control.id);
        break;
    case ControlKind::Bitmap: {
        // The control text holds the artwork resource id in decimal. The leading "0" makes an
        // empty text parse as resource 0 rather than throw.
        GdkPixbuf* pixbuf = artworkPixbuf(std::stoi("0" + utf8Of(control.text)));
        widget = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
        // The image keeps its own reference, so this function's reference from artworkPixbuf is
        // dropped.
        if (pixbuf) g_object_unref(pixbuf);
        break;
    }
    case ControlKind::GroupBox:
        widget = gtk_frame_new(nullptr);
        break;
    }
    return widget;
}

void GtkTemplateView::sync()
{
    TemplateWindow* window = owner();
    if (!window) return;
    _syncing = true;
    for (const ControlState& state : window->window().controls()) {
        if (GtkWidget* widget = control(state.id)) _syncControl(state, widget);
    }
    // Focus is moved only when the model's focus id differs from the one last applied, so a focus
    // change made by the user is not undone by every sync. A list's focus goes to the tree view
    // inside its scrolled window.
    const int focus = window->window().focusId();
    if (focus != _shownFocus) {
        _shownFocus = focus;
        if (GtkWidget* widget = control(focus)) {
            GtkWidget* target = GTK_IS_SCROLLED_WINDOW(widget) ? GTK_WIDGET(g_object_get_data(G_OBJECT(widget), "qv-list")) : widget;
            gtk_widget_grab_focus(target);
        }
    }
    _syncing = false;
}

void GtkTemplateView::_syncControl(const ControlState& control, GtkWidget* widget)
{
    // Visibility and sensitivity are applied to every kind before the kind-specific text and
    // state.
    gtk_widget_set_visible(widget, control.visible);
    gtk_widget_set_sensitive(widget, control.enabled);
    switch (control.kind) {
    case ControlKind::Label:
        gtk_label_set_text(GTK_LABEL(widget), utf8Of(withoutMnemonic(control.text)).c_str());
        break;
    case ControlKind::TitleLabel:
        gtk_label_set_markup(GTK_LABEL(widget), titleMarkup(control.text).c_str());
        break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        setButtonText(widget, control.text, _units.lineHeight());
        // A radio button is only ever switched on, and GTK then switches off the others in its
        // group. A check box follows the model both ways.
        if (control.checked || control.kind == ControlKind::CheckBox) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.checked);
        }
        break;
    case ControlKind::CommandLink: {
        auto* main = GTK_LABEL(g_object_get_data(G_OBJECT(widget), "qv-main"));
        auto* note = GTK_LABEL(g_object_get_data(G_OBJECT(widget), "qv-note"));
        gtk_label_set_markup_with_mnemonic(main, ("<b>" + mnemonicLabel(control.text) + "</b>").c_str());
        gtk_label_set_text(note, utf8Of(control.note).c_str());
        gtk_widget_set_visible(GTK_WIDGET(note), !control.note.empty());
        break;
    }
    case ControlKind::PushButton:
        setButtonText(widget, control.text, _units.lineHeight());
        break;
    case ControlKind::Edit: {
        const std::string text = utf8Of(control.text);
        if (text != gtk_entry_get_text(GTK_ENTRY(widget))) gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
        break;
    }
    case ControlKind::ProgressBar: {
        // The span is at least 1, so equal bounds cause no division by zero. With min 0, max 200
        // and pos 50, the fraction is 0.25.
        const double span = std::max(1, control.progressMax - control.progressMin);
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), (control.progressPos - control.progressMin) / span);
        break;
    }
    case ControlKind::ListView: {
        auto* list = GTK_TREE_VIEW(g_object_get_data(G_OBJECT(widget), "qv-list"));
        gtk_tree_view_column_set_title(gtk_tree_view_get_column(list, 0), utf8Of(control.columnHeader).c_str());
        // _shownRows holds the rows last put in the store, so the store is cleared and refilled
        // only when the model's rows differ.
        if (_shownRows[control.id] != control.rows) {
            GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(list));
            gtk_list_store_clear(store);
            for (const std::u16string& row : control.rows) {
                gtk_list_store_insert_with_values(store, nullptr, -1, 0, utf8Of(row).c_str(), -1);
            }
            _shownRows[control.id] = control.rows;
        }
        GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
        // A negative selectedRow clears the selection. Any other value selects that row, after the
        // rows are in place.
        if (control.selectedRow < 0) {
            gtk_tree_selection_unselect_all(selection);
        } else {
            GtkTreePath* path = gtk_tree_path_new_from_indices(control.selectedRow, -1);
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        }
        break;
    }
    case ControlKind::Link:
        gtk_label_set_markup(GTK_LABEL(widget), linkMarkup(control.text).c_str());
        break;
    case ControlKind::Bitmap:
        break;
    case ControlKind::GroupBox:
        gtk_frame_set_label(GTK_FRAME(widget), utf8Of(withoutMnemonic(control.text)).c_str());
        break;
    }
}

// A click raised by sync() itself, or after the owner has gone, is ignored.
void GtkTemplateView::onClicked(GtkButton*, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    if (binding->view->_syncing) return;
    if (TemplateWindow* window = binding->view->owner()) window->clickControl(binding->controlId);
}

void GtkTemplateView::onToggled(GtkToggleButton* button, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    if (binding->view->_syncing) return;
    TemplateWindow* window = binding->view->owner();
    if (!window) return;
    const ControlState* control = window->window().control(binding->controlId);
    const bool active = gtk_toggle_button_get_active(button);
    // A radio button that GTK turned off because another was chosen tells nothing.
    if (control && control->checked != active && (control->kind == ControlKind::CheckBox || active)) {
        window->clickControl(binding->controlId);
    }
}

void GtkTemplateView::onEditChanged(GtkEditable* editable, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    if (binding->view->_syncing) return;
    TemplateWindow* window = binding->view->owner();
    if (!window) return;
    gchar* text = gtk_editable_get_chars(editable, 0, -1);
    glong length = 0;
    gunichar2* utf16 = g_utf8_to_utf16(text, -1, nullptr, &length, nullptr);
    // Typing writes the text straight into the model through setText; it is not a click. The
    // length is counted in UTF-16 units.
    if (utf16) window->window().setText(binding->controlId, std::u16string(reinterpret_cast<char16_t*>(utf16), length));
    g_free(utf16);
    g_free(text);
}

gboolean GtkTemplateView::onLinkActivated(GtkLabel*, gchar*, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    if (TemplateWindow* window = binding->view->owner()) window->clickControl(binding->controlId);
    // Returning TRUE stops GTK's default handling of the link.
    return TRUE;  // never open the address by itself
}

gboolean GtkTemplateView::onRowButton(GtkWidget* view, GdkEventButton* event, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    // Only single presses of the left or right button are handled here; others go to the tree view
    // as usual. Returning TRUE for handled presses keeps the tree view from selecting rows itself,
    // so the selection comes only from the model through sync().
    if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3)) return FALSE;
    TemplateWindow* window = binding->view->owner();
    if (!window) return TRUE;
    int row = -1;
    GtkTreePath* path = nullptr;
    if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<gint>(event->x), static_cast<gint>(event->y), &path,
                                      nullptr, nullptr, nullptr)) {
        // A press outside every row leaves row at −1. The last argument tells pickRow whether the
        // right button was used.
        row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
    }
    window->pickRow(binding->controlId, row, event->button == 3);
    return TRUE;
}

}  // namespace ui::gtkbackend
