/*
 * Makes a page's window the first time the page is activated and clears its sheet link when the
 * window is destroyed.
 */
#include "wizard/app/ui/WizardPage.h"

namespace ui {

WizardPage::WizardPage(int dialogId, int headerTitleId, int headerSubtitleId, bool exterior)
    : TemplateWindow(dialogId), _headerTitleId(headerTitleId), _headerSubtitleId(headerSubtitleId), _exterior(exterior)
{
}

void WizardPage::activate(WizardSheet& sheet, UiLoop& loop)
{
    _sheet = &sheet;
    // An already open page skips onInit, so onInit runs once per window.
    if (!isOpen()) {
        openWindow(loop);
        onInit();
    }
    onSetActive();
}

void WizardPage::destroyWindow()
{
    closeWindow();
    _sheet = nullptr;
}

}  // namespace ui
