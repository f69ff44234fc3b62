#pragma once
// The wizard model's UI listener: it turns the progress of the runners and the
// archive runner into messages posted (never sent) to one window, the page
// that runs something now:
//   setTotal (n)     WM_USER+1 (1025), wParam n
//   setDone (n)      WM_USER+2 (1026), wParam n
//   setFinished (ok) WM_USER+3 (1027), wParam 1 or 0
//   archiveDone (ok) WM_USER+4 (1028), wParam 1 or 0
// lParam is always 0. The listener holds a window id, not a page: a message for
// a window that is gone is dropped by the UI loop.
//
// Threads: the progress calls come from any thread; setListenerWindow from the
// UI thread.

#include <atomic>
#include <memory>

#include "wizard/app/IArchiveListener.h"
#include "wizard/app/model/IWizardTestRunner.h"
#include "wizard/app/ui/UiTypes.h"

namespace ui {
class UiLoop;
}

class CWizardUIListener final : public ITestProgressListener, public IArchiveListener
{
public:
    explicit CWizardUIListener(std::weak_ptr<ui::UiLoop> loop) : _loop(std::move(loop)) {}

    void setListenerWindow(ui::WindowId window) { _window = window; }
    ui::WindowId getListenerWindow() const { return _window; }

    void setTotal(int32 total) override;
    void setDone(int32 done) override;
    void setFinished(bool succeeded) override;
    void archiveDone(bool succeeded) override;

private:
    void _post(std::uint32_t message, std::uintptr_t wParam) const;

    const std::weak_ptr<ui::UiLoop> _loop;
    std::atomic<ui::WindowId> _window{0};
};
