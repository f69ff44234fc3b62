#pragma once
// A page of a wizard sheet. Its window is made the first time the page is
// shown (onInit then) and lives until the sheet ends; onSetActive runs on
// every activation. Next and Back answer the dialog id of the page to show,
// 0 for the neighbouring page in sheet order, or -1 to stay.

#include "wizard/app/ui/TemplateWindow.h"

namespace ui {

class WizardSheet;

class WizardPage : public TemplateWindow
{
public:
    WizardPage(int dialogId, int headerTitleId, int headerSubtitleId, bool exterior);

    int headerTitleId() const { return _headerTitleId; }
    int headerSubtitleId() const { return _headerSubtitleId; }
    bool isExterior() const { return _exterior; }
    // The sheet that runs the page; only while it runs.
    WizardSheet& sheet() { return *_sheet; }

    // PSN_SETACTIVE.
    virtual void onSetActive() {}
    virtual int onWizNext() { return 0; }
    virtual int onWizBack() { return 0; }
    // True lets the sheet finish.
    virtual bool onWizFinish() { return true; }
    // True lets the sheet close on Cancel.
    virtual bool onQueryCancel() { return true; }

private:
    friend class WizardSheet;
    // Makes the window on the first activation (running onInit), then runs
    // onSetActive.
    void activate(WizardSheet& sheet, UiLoop& loop);
    void destroyWindow();

    int _headerTitleId;
    int _headerSubtitleId;
    bool _exterior;
    WizardSheet* _sheet = nullptr;
};

}  // namespace ui
