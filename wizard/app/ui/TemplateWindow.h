#pragma once
// A window made from a dialog template: the base of wizard pages and modal
// dialogs. It owns the window's controls while it is open, gives the page or
// dialog its handlers, and turns the user's actions on controls (from the
// backends and the test drivers) into control changes and handler calls.
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "wizard/app/ui/DialogWindow.h"
#include "wizard/app/ui/UiLoop.h"

namespace ui {

class TemplateWindow : public IWindowHandler
{
public:
    explicit TemplateWindow(int dialogId);
    ~TemplateWindow() override;
    TemplateWindow(const TemplateWindow&) = delete;
    TemplateWindow& operator=(const TemplateWindow&) = delete;

    int dialogId() const { return _dialogId; }
    bool isOpen() const { return _window != nullptr; }
    // 0 while the window is not open.
    WindowId windowId() const { return _windowId; }
    // Only while open.
    DialogWindow& window() { return *_window; }
    const DialogWindow& window() const { return *_window; }
    UiLoop& loop() { return *_loop; }
    // For handing to other threads, which post to windowId().
    std::shared_ptr<UiLoop> sharedLoop() { return _loop ? _loop->shared_from_this() : nullptr; }

    // WM_INITDIALOG: once, when the window has been made.
    virtual void onInit() {}
    virtual void onCommand(int controlId, CommandCode code);
    virtual void onNotify(const NotifyEvent& event);
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    bool setTimer(std::uintptr_t id, std::uint32_t milliseconds);
    bool killTimer(std::uintptr_t id);

    // The user's actions. Each does nothing on a control that is missing,
    // hidden or disabled. A click toggles a check box, picks a radio button
    // (both tell onCommand), presses a push button or command link
    // (onCommand Clicked), or clicks a link (onNotify LinkClick).
    void clickControl(int id);
    // Edits: appends typed text, or takes the last character away.
    void typeText(int id, const std::u16string& text);
    void eraseLastCharacter(int id);
    // List views: a click or right-click on a row (-1: below the rows).
    void pickRow(int id, int row, bool rightButton);
    // Links: Enter on the focused link.
    void activateLink(int id);

protected:
    // Makes the controls from the dialog's template (an empty window when
    // the id has none) and enters the window in the loop's table.
    void openWindow(UiLoop& loop);
    void closeWindow();

private:
    const ControlState* _actionable(int id) const;

    int _dialogId;
    UiLoop* _loop = nullptr;
    WindowId _windowId = 0;
    std::unique_ptr<DialogWindow> _window;
};

}  // namespace ui
