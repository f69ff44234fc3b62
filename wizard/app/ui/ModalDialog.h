#pragma once
// A modal dialog made from a template. It ends with an id (kIdOk, kIdCancel or
// a page's own); by default the push buttons kIdOk and kIdCancel end it with
// their id. Shown centred over its owner by the backends.

#include <functional>

#include "wizard/app/ui/TemplateWindow.h"

namespace ui {

class ModalDialog : public TemplateWindow
{
public:
    explicit ModalDialog(int dialogId);
    ~ModalDialog() override;

    // kIdOk and kIdCancel end the dialog with their id.
    void onCommand(int controlId, CommandCode code) override;

    // EndDialog: the first call counts; onEnd (given to open) hears of it.
    void endDialog(int result);
    bool ended() const { return _ended; }
    int result() const { return _result; }

    // Asks the backend to raise the dialog over the other windows.
    void bringToFront();
    unsigned frontRequests() const { return _frontRequests; }

    // Used by the loop: makes the window, runs onInit and shows it; close
    // takes it down.
    void open(UiLoop& loop, std::function<void(int)> onEnd);
    void close();

private:
    bool _ended = false;
    int _result = kIdCancel;
    unsigned _frontRequests = 0;
    std::function<void(int)> _onEnd;
};

}  // namespace ui
