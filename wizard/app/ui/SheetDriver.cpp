/*
 * Drives the wizard sheet from a test thread by wrapping each action in UiLoop::invokeAndWait, so
 * a call returns only after the UI thread has run it or the loop has refused it. Page actions look
 * up the sheet's current page at the moment they run.
 */
#include "wizard/app/ui/SheetDriver.h"

namespace ui {

SheetDriver::SheetDriver(std::shared_ptr<UiLoop> loop, WizardSheet& sheet) : _loop(std::move(loop)), _sheet(sheet) {}

bool SheetDriver::onUiThread(const std::function<void()>& work)
{
    return _loop->invokeAndWait(work);
}

void SheetDriver::_onCurrentPage(const std::function<void(WizardPage&)>& work)
{
    // The false answer after shutdown is dropped; the action then simply does not happen.
    onUiThread([&] {
        // With no current page, the action is dropped.
        if (WizardPage* page = _sheet.currentPage()) work(*page);
    });
}

void SheetDriver::press(WizardButton button)
{
    // Capturing by reference holds because invokeAndWait returns only after the task has run or
    // has been cancelled, and a cancelled task is never run.
    onUiThread([&] {
        switch (button) {
        case kButtonBack:
            _sheet.pressBack();
            break;
        case kButtonNext:
            _sheet.pressNext();
            break;
        case kButtonFinish:
            _sheet.pressFinish();
            break;
        case kButtonCancel:
            _sheet.pressCancel();
            break;
        }
    });
}

void SheetDriver::closeWindow()
{
    onUiThread([&] { _sheet.closeWindow(); });
}

void SheetDriver::click(int controlId)
{
    _onCurrentPage([&](WizardPage& page) { page.clickControl(controlId); });
}

void SheetDriver::type(int controlId, const std::u16string& text)
{
    _onCurrentPage([&](WizardPage& page) { page.typeText(controlId, text); });
}

void SheetDriver::pickRow(int controlId, int row, bool rightButton)
{
    _onCurrentPage([&](WizardPage& page) { page.pickRow(controlId, row, rightButton); });
}

void SheetDriver::activateLink(int controlId)
{
    _onCurrentPage([&](WizardPage& page) { page.activateLink(controlId); });
}

int SheetDriver::currentPageId()
{
    // Stays 0 when the loop refuses the work.
    int id = 0;
    onUiThread([&] { id = _sheet.currentPageId(); });
    return id;
}

}  // namespace ui
