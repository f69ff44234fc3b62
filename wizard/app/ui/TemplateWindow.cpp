/*
 * Gives a template-made window its life cycle in the UiLoop, and turns user actions from backends
 * and drivers into control changes and handler calls. openWindow builds the DialogWindow, whose
 * change sink invalidates the loop, and enters the handler in the loop's window table. closeWindow
 * undoes both, and the destructor calls it. Every action first passes _actionable, so missing,
 * hidden or disabled controls are ignored; the control is changed before onCommand or onNotify
 * hears of it.
 */
#include "wizard/app/ui/TemplateWindow.h"

namespace ui {

TemplateWindow::TemplateWindow(int dialogId) : _dialogId(dialogId) {}

TemplateWindow::~TemplateWindow()
{
    closeWindow();
}

void TemplateWindow::onCommand(int, CommandCode) {}
void TemplateWindow::onNotify(const NotifyEvent&) {}
void TemplateWindow::onMessage(std::uint32_t, std::uintptr_t, std::intptr_t) {}

void TemplateWindow::openWindow(UiLoop& loop)
{
    // A second open keeps the existing window and its id.
    if (_window) return;
    _loop = &loop;
    // Shared by every window whose id has no template in the resource tables, which then opens
    // with no controls.
    static const DialogTemplate kEmpty{};
    const DialogTemplate* found = loop.resources().dialog(_dialogId);
    // The sink captures the loop by reference, so the loop must outlive the window.
    _window = std::make_unique<DialogWindow>(found ? *found : kEmpty, [&loop] { loop.invalidate(); });
    _windowId = loop.addWindow(*this);
    loop.invalidate();
}

void TemplateWindow::closeWindow()
{
    if (!_window) return;
    // Leaving the table first stops posted messages and this window's timers from reaching the
    // handler once its controls are gone.
    _loop->removeWindow(_windowId);
    _loop->invalidate();
    _window.reset();
    _windowId = 0;
}

bool TemplateWindow::setTimer(std::uintptr_t id, std::uint32_t milliseconds)
{
    // Without an open window no timer is set; the timers are keyed by the window id, so they go
    // when it closes.
    return _window && _loop->setTimer(_windowId, id, milliseconds);
}

bool TemplateWindow::killTimer(std::uintptr_t id)
{
    return _window && _loop->killTimer(_windowId, id);
}

const ControlState* TemplateWindow::_actionable(int id) const
{
    if (!_window) return nullptr;
    const ControlState* state = _window->control(id);
    return state && state->visible && state->enabled ? state : nullptr;
}

void TemplateWindow::clickControl(int id)
{
    const ControlState* state = _actionable(id);
    if (!state) return;
    // setFocus refuses controls that cannot take focus, such as labels, so the click still
    // proceeds.
    _window->setFocus(id);
    switch (state->kind) {
    case ControlKind::CheckBox:
        // The new state is the negation of the one read before the call, and onCommand sees it
        // already changed.
        _window->setCheck(id, !state->checked);
        onCommand(id, CommandCode::Toggled);
        break;
    case ControlKind::RadioButton:
        // A radio button is only ever checked by a click; setCheck clears the others of its group.
        _window->setCheck(id, true);
        onCommand(id, CommandCode::Clicked);
        break;
    case ControlKind::PushButton:
    case ControlKind::CommandLink:
        onCommand(id, CommandCode::Clicked);
        break;
    case ControlKind::Link:
        onNotify(NotifyEvent{id, NotifyCode::LinkClick, -1});
        break;
    default:
        break;
    }
}

void TemplateWindow::typeText(int id, const std::u16string& text)
{
    const ControlState* state = _actionable(id);
    if (!state || state->kind != ControlKind::Edit) return;
    // Appends at the end, with no cursor position: "ab" typed with "c" becomes "abc".
    _window->setText(id, state->text + text);
}

void TemplateWindow::eraseLastCharacter(int id)
{
    const ControlState* state = _actionable(id);
    if (!state || state->kind != ControlKind::Edit || state->text.empty()) return;
    std::u16string text = state->text;
    text.pop_back();
    // If the unit now last is a high surrogate, the removed unit was the low half of a pair, so
    // both go; U+1F600 stored as D83D DE00 is removed whole.
    if (!text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) text.pop_back();  // the whole pair
    _window->setText(id, text);
}

void TemplateWindow::pickRow(int id, int row, bool rightButton)
{
    const ControlState* state = _actionable(id);
    if (!state || state->kind != ControlKind::ListView) return;
    // Out-of-range rows become -1; row 5 of 3 rows is treated as a click below the rows.
    if (row < -1 || row >= static_cast<int>(state->rows.size())) row = -1;
    _window->setFocus(id);
    // A click below the rows keeps the selection, but the handler still hears -1.
    if (row >= 0) {
        _window->selectRow(id, row);
        _window->setFocusedRow(id, row);
    }
    onNotify(NotifyEvent{id, rightButton ? NotifyCode::RightClick : NotifyCode::Click, row});
}

void TemplateWindow::activateLink(int id)
{
    const ControlState* state = _actionable(id);
    if (!state || state->kind != ControlKind::Link) return;
    // Enter reports LinkReturn rather than LinkClick and, unlike a click, leaves the focus where
    // it is.
    onNotify(NotifyEvent{id, NotifyCode::LinkReturn, -1});
}

}  // namespace ui
