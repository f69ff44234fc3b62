/*
 * Runs dialog 157 as a modal dialog. It ends with OK on the user's OK, with Cancel on Cancel, and
 * with OK by itself when its timer fires. When no browser was started, it shows the address in
 * place of the hint.
 */
#include "wizard/app/model/ProductPageDialog.h"

#include "wizard/app/resources/WizardIds.h"

ProductPageDialog::ProductPageDialog(std::u16string address, bool browserStarted)
    : ui::ModalDialog(wizard_ids::kProductPageDialog), _address(std::move(address)), _browserStarted(browserStarted)
{
}

void ProductPageDialog::onInit()
{
    // Without a started browser, the page's address goes into the text control and the hint is
    // hidden.
    if (!_browserStarted) {
        window().setText(wizard_ids::kProductPageText, _address);
        window().show(wizard_ids::kProductPageHint, false);
    }
    bringToFront();
    setTimer(wizard_ids::kProductPageTimer, wizard_ids::kProductPageTimeoutMs);
}

void ProductPageDialog::onCommand(int controlId, ui::CommandCode code)
{
    if (controlId == ui::kIdOk || controlId == ui::kIdCancel) killTimer(wizard_ids::kProductPageTimer);
    ui::ModalDialog::onCommand(controlId, code);
}

void ProductPageDialog::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A timeout ends the dialog as OK, which openProductPage takes as a displayed page; the timer
    // is killed first.
    if (message == ui::kWmTimer && wParam == wizard_ids::kProductPageTimer) {
        killTimer(wizard_ids::kProductPageTimer);
        endDialog(ui::kIdOk);
        return;
    }
    ui::ModalDialog::onMessage(message, wParam, lParam);
}
