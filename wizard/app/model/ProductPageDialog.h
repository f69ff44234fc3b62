#pragma once
// Dialog 157: tells the user that the browser opens the product's web page and
// waits for OK. It is raised in front and ends by itself with OK after 20
// seconds (timer 333); Cancel ends it with Cancel. The timer is killed either way.

#include "wizard/app/ui/ModalDialog.h"

class ProductPageDialog final : public ui::ModalDialog
{
public:
    ProductPageDialog();

    void onInit() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
};
