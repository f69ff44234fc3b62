#pragma once
// The controls of one page or dialog window, made from its template, with the
// state the backends show: text, enabled, shown, check state, progress, list
// rows and the focus. Used on the UI thread only. Every change marks the
// window as changed, so that the backend shows it after the current event.

#include <functional>
#include <string>
#include <vector>

#include "wizard/app/ui/DialogTemplate.h"

namespace ui {

struct ControlState {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::u16string text;
    std::u16string note;
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    bool groupStart = false;
    bool password = false;
    int progressMin = 0, progressMax = 100, progressPos = 0;
    std::u16string columnHeader;
    std::vector<std::u16string> rows;
    int selectedRow = -1;
    int focusedRow = -1;

    // Keyboard focus can rest here: shown, enabled, and not a label, picture,
    // group box or progress bar.
    bool takesFocus() const;
};

class DialogWindow {
public:
    // Called after every change (the owner marks itself for a redraw).
    using ChangeSink = std::function<void()>;

    DialogWindow(const DialogTemplate& dialogTemplate, ChangeSink changed);

    int dialogId() const { return _dialogId; }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::u16string& caption() const { return _caption; }
    const std::vector<ControlState>& controls() const { return _controls; }
    // The control of an id, or nullptr.
    const ControlState* control(int id) const;

    // Each answers false for an id that is not in the window.
    bool setText(int id, const std::u16string& text);
    bool enable(int id, bool enabled);
    bool show(int id, bool visible);
    // Radio buttons: checking one clears the others of its group.
    bool setCheck(int id, bool checked);
    bool setProgressRange(int id, int minimum, int maximum);
    // Clamped to the range.
    bool setProgressPos(int id, int position);
    bool setColumnHeader(int id, const std::u16string& text);
    bool setRows(int id, std::vector<std::u16string> rows);
    // -1 clears; a row past the end is refused.
    bool selectRow(int id, int row);
    bool setFocusedRow(int id, int row);

    std::u16string text(int id) const;
    bool isChecked(int id) const;
    // The row of a list view at y dialog units below its top, or -1.
    int hitTestRow(int id, int y) const;

    int focusId() const { return _focusId; }
    // Focus on a control that can take it; false otherwise.
    bool setFocus(int id);
    // Moves the focus to the next (or previous) control that can take it,
    // wrapping around; nothing when none can.
    void moveFocus(bool forward);

    // The row height of list views, in dialog units, for hit tests.
    static constexpr int kListRowHeight = 10;
    static constexpr int kListHeaderHeight = 10;

private:
    ControlState* _find(int id);
    void _changed() const;

    int _dialogId;
    int _width;
    int _height;
    std::u16string _caption;
    std::vector<ControlState> _controls;
    int _focusId = 0;
    ChangeSink _changedSink;
};

}  // namespace ui
