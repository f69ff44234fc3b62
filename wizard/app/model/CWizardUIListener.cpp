/*
 * Each progress call becomes one message posted through the UI loop to the window last set by
 * setListenerWindow, with the value or 1/0 in wParam.
 */
#include "wizard/app/model/CWizardUIListener.h"

#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/UiLoop.h"

void CWizardUIListener::setTotal(int32 total)
{
    _post(wizard_ids::kMsgTotal, static_cast<std::uintptr_t>(total));
}

void CWizardUIListener::setDone(int32 done)
{
    _post(wizard_ids::kMsgDone, static_cast<std::uintptr_t>(done));
}

void CWizardUIListener::setFinished(bool succeeded)
{
    _post(wizard_ids::kMsgFinished, succeeded ? 1 : 0);
}

void CWizardUIListener::archiveDone(bool succeeded)
{
    _post(wizard_ids::kMsgArchiveDone, succeeded ? 1 : 0);
}

void CWizardUIListener::_post(std::uint32_t message, std::uintptr_t wParam) const
{
    // Locks the loop first: once the loop is gone, the call posts nothing.
    if (const std::shared_ptr<ui::UiLoop> loop = _loop.lock()) loop->post(_window.load(), message, wParam, 0);
}
