/*
 * Opens, ends and closes a modal dialog made from a template, entering it in the loop's list of
 * open dialogs and reporting its end once through the callback given to open.
 */
#include "wizard/app/ui/ModalDialog.h"

#include <utility>

namespace ui {

ModalDialog::ModalDialog(int dialogId) : TemplateWindow(dialogId) {}

ModalDialog::~ModalDialog()
{
    close();
}

void ModalDialog::onCommand(int controlId, CommandCode)
{
    if (controlId == kIdOk || controlId == kIdCancel) endDialog(controlId);
}

void ModalDialog::endDialog(int result)
{
    // Only the first id is kept as the result.
    if (_ended) return;
    _ended = true;
    _result = result;
    if (isOpen()) loop().invalidate();
    // exchange empties _onEnd before calling it, so the callback runs once, and a callback that
    // opens the dialog again keeps its new handler.
    if (_onEnd) std::exchange(_onEnd, nullptr)(result);
}

void ModalDialog::bringToFront()
{
    ++_frontRequests;
    if (isOpen()) loop().invalidate();
}

void ModalDialog::open(UiLoop& loop, std::function<void(int)> onEnd)
{
    _ended = false;
    _result = kIdCancel;
    _onEnd = std::move(onEnd);
    openWindow(loop);
    loop.dialogOpened(*this);
    onInit();
}

void ModalDialog::close()
{
    if (!isOpen()) return;
    loop().dialogClosed(*this);
    closeWindow();
}

}  // namespace ui
