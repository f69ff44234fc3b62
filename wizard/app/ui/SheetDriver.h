#pragma once
// Drives a running sheet from a test thread, as a user would: every call runs
// on the UI thread (UiLoop::invokeAndWait) and returns when it has. The
// backends give their own drivers where input must pass through the toolkit's
// widgets; this one acts on the layer directly.

#include <functional>
#include <memory>
#include <string>

#include "wizard/app/ui/WizardSheet.h"

namespace ui {

class SheetDriver
{
public:
    SheetDriver(std::shared_ptr<UiLoop> loop, WizardSheet& sheet);
    virtual ~SheetDriver() = default;

    virtual void press(WizardButton button);
    virtual void closeWindow();
    virtual void click(int controlId);
    virtual void type(int controlId, const std::u16string& text);
    virtual void pickRow(int controlId, int row, bool rightButton = false);
    virtual void activateLink(int controlId);

    // Runs work on the UI thread and waits for it; false after shutdown.
    bool onUiThread(const std::function<void()>& work);
    int currentPageId();

protected:
    void _onCurrentPage(const std::function<void(WizardPage&)>& work);

    std::shared_ptr<UiLoop> _loop;
    WizardSheet& _sheet;
};

}  // namespace ui
