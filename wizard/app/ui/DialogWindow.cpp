/*
 * Models a dialog window in memory. The constructor copies each ControlTemplate into a
 * ControlState, decoding the flag bits, and gives focus to the first control in tab order that can
 * take it. Each setter finds a control by id, changes it and calls the change sink so a view can
 * redraw. For an unknown id, a setter returns false and does not call the sink. Radio groups,
 * progress positions, list rows and focus are kept consistent here.
 */
#include "wizard/app/ui/DialogWindow.h"

#include <algorithm>
#include <utility>

namespace ui {

bool ControlState::takesFocus() const
{
    // Hidden or disabled controls never take focus. Of the rest, labels, title labels, bitmaps,
    // group boxes and progress bars never do either.
    if (!visible || !enabled) return false;
    switch (kind) {
    case ControlKind::Label:
    case ControlKind::TitleLabel:
    case ControlKind::Bitmap:
    case ControlKind::GroupBox:
    case ControlKind::ProgressBar:
        return false;
    default:
        return true;
    }
}

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, ChangeSink changed)
    : _dialogId(dialogTemplate.id), _width(dialogTemplate.width), _height(dialogTemplate.height),
      _caption(dialogTemplate.caption), _changedSink(std::move(changed))
{
    _controls.reserve(dialogTemplate.controls.size());
    for (const ControlTemplate& made : dialogTemplate.controls) {
        ControlState state;
        state.id = made.id;
        state.kind = made.kind;
        state.text = made.text;
        state.note = made.note;
        state.x = made.x;
        state.y = made.y;
        state.width = made.width;
        state.height = made.height;
        state.enabled = (made.flags & kDisabled) == 0;
        state.visible = (made.flags & kHidden) == 0;
        state.checked = (made.flags & kChecked) != 0;
        state.groupStart = (made.flags & kGroupStart) != 0;
        state.password = (made.flags & kPassword) != 0;
        _controls.push_back(std::move(state));
    }
    // Focus goes to the first control in tab order that takes it.
    for (const ControlState& state : _controls) {
        if (state.takesFocus()) {
            _focusId = state.id;
            break;
        }
    }
}

const ControlState* DialogWindow::control(int id) const
{
    // A linear search in tab order; if ids repeated, the first match would win.
    const auto found = std::find_if(_controls.begin(), _controls.end(), [id](const ControlState& c) { return c.id == id; });
    return found == _controls.end() ? nullptr : &*found;
}

ControlState* DialogWindow::_find(int id)
{
    // Reuses the const lookup; the const_cast only undoes the constness that std::as_const added
    // to this non-const object.
    return const_cast<ControlState*>(std::as_const(*this).control(id));
}

void DialogWindow::_changed() const
{
    if (_changedSink) _changedSink();
}

bool DialogWindow::setText(int id, const std::u16string& text)
{
    ControlState* state = _find(id);
    if (!state) return false;
    state->text = text;
    _changed();
    return true;
}

bool DialogWindow::enable(int id, bool enabled)
{
    ControlState* state = _find(id);
    if (!state) return false;
    state->enabled = enabled;
    _changed();
    return true;
}

bool DialogWindow::show(int id, bool visible)
{
    ControlState* state = _find(id);
    if (!state) return false;
    state->visible = visible;
    _changed();
    return true;
}

bool DialogWindow::setCheck(int id, bool checked)
{
    ControlState* state = _find(id);
    if (!state) return false;
    // Checking a radio first clears its whole group. For example, checking kAddMethod in
    // kMethods97 walks back to kValidateSelected (the group start), then clears radios forward
    // until the next group start or the end. Unchecking a radio touches only that radio.
    if (state->kind == ControlKind::RadioButton && checked) {
        // The group: back to its start, forward to the next start.
        const auto self = _controls.begin() + (state - _controls.data());
        auto first = self;
        while (first != _controls.begin() && !first->groupStart) --first;
        for (auto it = first; it != _controls.end(); ++it) {
            // Stops at the next group's start, so other radio groups keep their checks.
            if (it != first && it->groupStart) break;
            if (it->kind == ControlKind::RadioButton) it->checked = false;
        }
    }
    state->checked = checked;
    _changed();
    return true;
}

bool DialogWindow::setProgressRange(int id, int minimum, int maximum)
{
    ControlState* state = _find(id);
    // An inverted range is refused. The current position is clamped into the new range: a position
    // of 50 with a 0..10 range becomes 10.
    if (!state || maximum < minimum) return false;
    state->progressMin = minimum;
    state->progressMax = maximum;
    state->progressPos = std::clamp(state->progressPos, minimum, maximum);
    _changed();
    return true;
}

bool DialogWindow::setProgressPos(int id, int position)
{
    ControlState* state = _find(id);
    if (!state) return false;
    // Out-of-range positions are clamped, not refused.
    state->progressPos = std::clamp(position, state->progressMin, state->progressMax);
    _changed();
    return true;
}

bool DialogWindow::setColumnHeader(int id, const std::u16string& text)
{
    ControlState* state = _find(id);
    if (!state) return false;
    state->columnHeader = text;
    _changed();
    return true;
}

bool DialogWindow::setRows(int id, std::vector<std::u16string> rows)
{
    ControlState* state = _find(id);
    if (!state) return false;
    state->rows = std::move(rows);
    const int count = static_cast<int>(state->rows.size());
    // A selected or focused row that no longer exists after the rows are replaced becomes -1,
    // meaning none.
    if (state->selectedRow >= count) state->selectedRow = -1;
    if (state->focusedRow >= count) state->focusedRow = -1;
    _changed();
    return true;
}

bool DialogWindow::selectRow(int id, int row)
{
    ControlState* state = _find(id);
    // -1 is accepted and clears the selection; any other row must exist.
    if (!state || row < -1 || row >= static_cast<int>(state->rows.size())) return false;
    state->selectedRow = row;
    _changed();
    return true;
}

bool DialogWindow::setFocusedRow(int id, int row)
{
    ControlState* state = _find(id);
    if (!state || row < -1 || row >= static_cast<int>(state->rows.size())) return false;
    state->focusedRow = row;
    _changed();
    return true;
}

std::u16string DialogWindow::text(int id) const
{
    const ControlState* state = control(id);
    return state ? state->text : std::u16string();
}

bool DialogWindow::isChecked(int id) const
{
    const ControlState* state = control(id);
    return state && state->checked;
}

int DialogWindow::hitTestRow(int id, int y) const
{
    const ControlState* state = control(id);
    if (!state || state->kind != ControlKind::ListView) return -1;
    // The y value first has the header height taken off; any y above the header finds no row.
    const int below = y - kListHeaderHeight;
    if (below < 0) return -1;
    // Integer division by the row height: a y of header + 2×row + 1 gives row 2. A row past the
    // last one gives -1.
    const int row = below / kListRowHeight;
    return row < static_cast<int>(state->rows.size()) ? row : -1;
}

bool DialogWindow::setFocus(int id)
{
    const ControlState* state = control(id);
    // Refuses controls that cannot take focus, leaving the focus where it was.
    if (!state || !state->takesFocus()) return false;
    _focusId = id;
    _changed();
    return true;
}

void DialogWindow::moveFocus(bool forward)
{
    const int count = static_cast<int>(_controls.size());
    if (count == 0) return;
    int at = 0;
    while (at < count && _controls[at].id != _focusId) ++at;
    // If the focused id is not found, the search starts at the last control going forward or at
    // the first going back, so the first step lands on the first or the last control.
    if (at == count) at = forward ? count - 1 : 0;
    for (int step = 1; step <= count; ++step) {
        // The double modulo keeps the index in range when stepping back: with 5 controls, from 0
        // back one step gives (-1 % 5 + 5) % 5 = 4.
        const int next = ((at + (forward ? step : -step)) % count + count) % count;
        // Tries up to count steps, the last being the current control. If none takes focus, focus
        // stays unchanged and the sink is not called.
        if (_controls[next].takesFocus()) {
            _focusId = _controls[next].id;
            _changed();
            return;
        }
    }
}

}  // namespace ui
