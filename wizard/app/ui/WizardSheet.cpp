/*
 * Holds a wizard's pages, the index of the shown page and the button state, and moves between
 * pages from the press actions. runModal stores the loop, shows page 0 and lets the backend pump
 * until a press or close sets _end. It then destroys the page windows and tells the backend. Every
 * request that changes what is shown calls _changed, which invalidates the loop so the backend
 * syncs; outside runModal _loop is null and nothing is marked.
 */
#include "wizard/app/ui/WizardSheet.h"

namespace ui {

WizardSheet::WizardSheet(int captionId, int iconId, SheetStyle style)
    : _captionId(captionId), _iconId(iconId), _style(style)
{
}

WizardSheet::~WizardSheet()
{
    for (auto& page : _pages) page->destroyWindow();
}

void WizardSheet::addPage(std::unique_ptr<WizardPage> page)
{
    _pages.push_back(std::move(page));
}

SheetEnd WizardSheet::runModal(UiLoop& loop)
{
    _loop = &loop;
    _end = SheetEnd::Running;
    // With no pages nothing is shown: the sheet answers Cancelled and never becomes the loop's
    // active sheet.
    if (_pages.empty()) return _end = SheetEnd::Cancelled;
    loop.setActiveSheet(this);
    _showIndex(0);
    loop.backend().pumpUntil(loop, [this] { return _end != SheetEnd::Running; });
    // The active sheet is cleared before sheetEnded, so the backend's sync there sees a different
    // sheet and takes the sheet window down.
    loop.setActiveSheet(nullptr);
    for (auto& page : _pages) page->destroyWindow();
    _current = -1;
    _loop = nullptr;
    loop.backend().sheetEnded(loop);
    return _end;
}

WizardPage* WizardSheet::currentPage()
{
    return _current < 0 ? nullptr : _pages[_current].get();
}

int WizardSheet::currentPageId()
{
    return _current < 0 ? 0 : _pages[_current]->dialogId();
}

int WizardSheet::_indexOf(int dialogId) const
{
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        if (_pages[i]->dialogId() == dialogId) return static_cast<int>(i);
    }
    return -1;
}

void WizardSheet::_changed()
{
    if (_loop) _loop->invalidate();
}

void WizardSheet::_showIndex(int index)
{
    _current = index;
    _changed();
    _pages[index]->activate(*this, *_loop);
}

void WizardSheet::setWizardButtons(WizardButtons enabled)
{
    // Bits outside the four buttons are dropped, and after cancelToClose Cancel stays off whatever
    // the page asks; kButtonNext | kButtonCancel then enables only Next.
    _enabled = enabled & kAllWizardButtons;
    if (_cancelToClose) _enabled &= ~kButtonCancel;
    _changed();
}

void WizardSheet::showWizardButtons(WizardButtons shown, WizardButtons which)
{
    if (_style != SheetStyle::Aero) return;
    // Only the bits in which change: with all four shown, shown = 0 and which = kButtonBack hide
    // Back and leave the other three.
    _shown = (_shown & ~which) | (shown & which);
    _changed();
}

void WizardSheet::setButtonText(WizardButton button, const std::u16string& text)
{
    if (button == kButtonNext) _nextText = text;
    else if (button == kButtonCancel) _cancelText = text;
    else return;
    _changed();
}

std::u16string WizardSheet::buttonText(WizardButton button) const
{
    switch (button) {
    case kButtonBack:
        return u"< &Back";
    case kButtonNext:
        return _nextText.empty() ? u"&Next >" : _nextText;
    case kButtonFinish:
        return u"&Finish";
    case kButtonCancel:
        return _cancelText.empty() ? u"Cancel" : _cancelText;
    }
    return {};
}

bool WizardSheet::setCurSelId(int dialogId)
{
    const int index = _indexOf(dialogId);
    // Outside runModal there is no loop to activate the page against, so the request is refused.
    if (index < 0 || !_loop) return false;
    _showIndex(index);
    return true;
}

void WizardSheet::cancelToClose()
{
    _cancelToClose = true;
    _enabled &= ~kButtonCancel;
    _changed();
}

void WizardSheet::showWindow(bool visible)
{
    _visible = visible;
    _changed();
}

// A page's answer: -1 stays, 0 goes to the neighbour in sheet order, an id to
// that page (an id not in the sheet stays).
void WizardSheet::_move(int answer, int neighbour)
{
    if (answer == -1) return;
    if (answer == 0) {
        // Moving past either end does nothing: Next on the last page or Back on the first page
        // stays where it is.
        if (neighbour >= 0 && neighbour < static_cast<int>(_pages.size())) _showIndex(neighbour);
        return;
    }
    // An unknown id makes setCurSelId answer false, which is ignored here, so the page stays.
    setCurSelId(answer);
}

void WizardSheet::pressNext()
{
    // Besides the button's state, each press is ignored once the sheet has ended or while no page
    // has been shown.
    if (_end != SheetEnd::Running || !isEnabled(kButtonNext) || !isShown(kButtonNext) || _current < 0) return;
    _move(_pages[_current]->onWizNext(), _current + 1);
}

void WizardSheet::pressBack()
{
    if (_end != SheetEnd::Running || !isEnabled(kButtonBack) || !isShown(kButtonBack) || _current < 0) return;
    _move(_pages[_current]->onWizBack(), _current - 1);
}

void WizardSheet::pressFinish()
{
    if (_end != SheetEnd::Running || !isEnabled(kButtonFinish) || !isShown(kButtonFinish) || _current < 0) return;
    if (_pages[_current]->onWizFinish()) {
        _end = SheetEnd::Finished;
        _changed();
    }
}

void WizardSheet::pressCancel()
{
    if (_end != SheetEnd::Running || !isEnabled(kButtonCancel) || !isShown(kButtonCancel) || _current < 0) return;
    if (_pages[_current]->onQueryCancel()) {
        _end = SheetEnd::Cancelled;
        _changed();
    }
}

void WizardSheet::closeWindow()
{
    // Unlike pressCancel, a hidden Cancel does not block the close box; only a disabled one does.
    if (_end != SheetEnd::Running || !isEnabled(kButtonCancel) || _current < 0) return;
    if (_pages[_current]->onQueryCancel()) {
        _end = SheetEnd::Cancelled;
        _changed();
    }
}

}  // namespace ui
