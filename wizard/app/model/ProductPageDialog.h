#pragma once
// Dialog 157: tells the user that the browser opens the product's web page and
// waits for OK. It is raised in front and ends by itself with OK after 20
// seconds (timer 333); Cancel ends it with Cancel. The timer is killed either way.
// When no browser was started, it shows the page's address instead.

#include <string>

#include "wizard/app/ui/ModalDialog.h"

class ProductPageDialog final : public ui::ModalDialog
{
public:
    // address: the product page; browserStarted: whether the opener started.
    ProductPageDialog(std::u16string address, bool browserStarted);

    void onInit() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    const std::u16string _address;
    const bool _browserStarted;
};
