#pragma once
// A property sheet in wizard mode: its caption, icon, style and pages, the
// state of its wizard buttons, and the navigation between pages. runModal
// runs it on the UI thread until Finish or an accepted Cancel and then
// destroys the pages' windows. The backends show it and call its press and
// close actions; the pages call its requests.

#include <memory>
#include <string>
#include <vector>

#include "wizard/app/ui/WizardPage.h"

namespace ui {

enum class SheetEnd { Running, Finished, Cancelled };

class WizardSheet
{
public:
    WizardSheet(int captionId, int iconId, SheetStyle style);
    ~WizardSheet();
    WizardSheet(const WizardSheet&) = delete;
    WizardSheet& operator=(const WizardSheet&) = delete;

    // Watermark of exterior pages and header bitmap of interior ones (Wizard97).
    static constexpr int kWatermarkBitmapId = 201;
    static constexpr int kHeaderBitmapId = 202;

    // Before runModal.
    void addPage(std::unique_ptr<WizardPage> page);

    // Shows the first page and runs until the sheet ends; answers how.
    SheetEnd runModal(UiLoop& loop);

    int captionId() const { return _captionId; }
    int iconId() const { return _iconId; }
    SheetStyle style() const { return _style; }
    std::size_t pageCount() const { return _pages.size(); }
    WizardPage& page(std::size_t index) { return *_pages[index]; }
    // The page shown, or nullptr before the first activation.
    WizardPage* currentPage();
    int currentPageId();
    SheetEnd end() const { return _end; }

    // --- Requests from the pages ---

    // PSM_SETWIZBUTTONS: exactly these buttons are enabled.
    void setWizardButtons(WizardButtons enabled);
    // PSM_SHOWWIZBUTTONS (Aero): of the buttons in `which`, those in `shown` are shown.
    void showWizardButtons(WizardButtons shown, WizardButtons which);
    // Next and Cancel only; the text stays until set again.
    void setButtonText(WizardButton button, const std::u16string& text);
    // PSM_SETCURSELID: false (and nothing changes) for an id not in the sheet.
    bool setCurSelId(int dialogId);
    // PSM_CANCELTOCLOSE: Cancel is disabled; the sheet can only be finished.
    void cancelToClose();
    void showWindow(bool visible);

    // --- What the backends show ---

    bool isEnabled(WizardButton button) const { return (_enabled & button) != 0; }
    bool isShown(WizardButton button) const { return (_shown & button) != 0; }
    // The text of a button ("< &Back", "&Next >", "&Finish", "Cancel" until renamed).
    std::u16string buttonText(WizardButton button) const;
    bool isWindowVisible() const { return _visible; }
    bool isCancelToClose() const { return _cancelToClose; }

    // --- The user's actions (the backends and test drivers) ---

    // Each does nothing while its button is disabled or hidden.
    void pressNext();
    void pressBack();
    void pressFinish();
    void pressCancel();
    // The window's close box: Cancel, unless Cancel is disabled.
    void closeWindow();

private:
    int _indexOf(int dialogId) const;
    void _showIndex(int index);
    void _move(int answer, int neighbour);
    void _changed();

    int _captionId;
    int _iconId;
    SheetStyle _style;
    std::vector<std::unique_ptr<WizardPage>> _pages;
    UiLoop* _loop = nullptr;
    int _current = -1;
    SheetEnd _end = SheetEnd::Running;
    WizardButtons _enabled = kButtonNext | kButtonCancel;
    WizardButtons _shown = kAllWizardButtons;
    std::u16string _nextText;
    std::u16string _cancelText;
    bool _cancelToClose = false;
    bool _visible = true;
};

}  // namespace ui
