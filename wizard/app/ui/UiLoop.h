#pragma once
// The UI thread's side of the layer: the queue of work that any thread may
// post to it, the table of live windows, the timers and the blocking calls of
// other threads onto the UI thread.
//
// Threads: post, invoke, invokeAndWait and runBlockingDialog may be called on
// any thread; everything else on the UI thread only (the thread that made the
// loop). Posted work never runs inside the call that posts it: it runs when
// the UI thread dispatches, in posting order for each posting thread.
//
// Windows are ids: a window that was removed is never reached again, and a
// post to it answers false (or, when it goes between the post and the
// delivery, is dropped).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "wizard/app/ui/DialogTemplate.h"
#include "wizard/app/ui/IUiBackend.h"
#include "wizard/app/ui/UiTypes.h"

namespace ui {

class ModalDialog;
class WizardSheet;

// What a window does with a message delivered to it.
class IWindowHandler
{
public:
    virtual ~IWindowHandler() = default;
    virtual void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

class UiLoop : public std::enable_shared_from_this<UiLoop>
{
public:
    // Milliseconds of a monotonic clock; tests inject their own.
    using Clock = std::function<std::chrono::milliseconds()>;
    static Clock steadyClock();

    // Made on the UI thread, which it then serves.
    static std::shared_ptr<UiLoop> make(std::unique_ptr<IUiBackend> backend, const ResourceTables& resources,
                                        Clock clock = steadyClock());
    ~UiLoop();
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // --- Any thread ---

    // PostMessageW: queues the message for the window. False when the window
    // does not exist (now) or the loop was shut down; the handler never runs
    // before this returns.
    bool post(WindowId window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Queues work for the UI thread; false after shutdown.
    bool invoke(std::function<void()> task);
    // From another thread: runs the work on the UI thread and returns when it
    // ran; false (work not run) when the loop was shut down first. On the UI
    // thread itself the work runs at once.
    bool invokeAndWait(const std::function<void()>& task);
    // From another thread: shows the dialog that make builds (on the UI
    // thread) and blocks until it ends; answers the id it ended with, or
    // kIdCancel when cancelAll or shutdown came first or the UI thread
    // itself calls.
    int runBlockingDialog(std::function<std::unique_ptr<ModalDialog>()> make);

    // --- UI thread ---

    bool isUiThread() const { return std::this_thread::get_id() == _uiThread; }
    IUiBackend& backend() { return *_backend; }
    const ResourceTables& resources() const { return _resources; }
    std::chrono::milliseconds now() const { return _clock(); }

    WindowId addWindow(IWindowHandler& handler);
    // Also kills the window's timers; its queued messages are dropped.
    void removeWindow(WindowId window);
    bool hasWindow(WindowId window) const;

    // SetTimer: WM_TIMER with the id as wParam every `milliseconds` until
    // killTimer; setting an id again restarts it. False for a window that
    // does not exist.
    bool setTimer(WindowId window, std::uintptr_t id, std::uint32_t milliseconds);
    bool killTimer(WindowId window, std::uintptr_t id);
    // When the next timer is due, if any.
    std::optional<std::chrono::milliseconds> nextTimerDue() const;

    // Runs the work queued before the call and then the due timers.
    void dispatch();

    // Marks the windows as changed; the backend redraws once per batch.
    void invalidate() { _invalidated = true; }
    bool takeInvalidated() { return std::exchange(_invalidated, false); }

    // DoModal: shows the dialog and pumps until it ends; answers its id.
    int doModal(ModalDialog& dialog);
    // Ends every open blocking dialog with Cancel and answers Cancel to every
    // blocking call not shown yet, so that every blocked caller returns.
    // Call before the UI thread blocks itself.
    void cancelAll();
    // cancelAll, and from now on posts and calls are refused; the backend
    // takes its windows down (or puts the terminal back). The UI thread calls
    // it before it lets go of the loop.
    void shutdown();

    // What the backend shows: the sheet being run, and the dialogs that are
    // open (the last one on top).
    WizardSheet* activeSheet() const { return _activeSheet; }
    void setActiveSheet(WizardSheet* sheet) { _activeSheet = sheet; invalidate(); }
    const std::vector<ModalDialog*>& openDialogs() const { return _openDialogs; }
    void dialogOpened(ModalDialog& dialog);
    void dialogClosed(ModalDialog& dialog);

    // A caller blocked on the UI thread (defined in UiLoop.cpp).
    struct BlockingCall;

private:
    struct Timer {
        std::uint32_t interval = 0;
        std::chrono::milliseconds due{};
    };

    UiLoop(std::unique_ptr<IUiBackend> backend, const ResourceTables& resources, Clock clock);
    void _deliver(WindowId window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void _showBlockingDialog(const std::shared_ptr<BlockingCall>& call);
    void _fireDueTimers();

    std::unique_ptr<IUiBackend> _backend;
    const ResourceTables& _resources;
    Clock _clock;
    std::thread::id _uiThread;

    mutable std::mutex _mutex;
    std::deque<std::function<void()>> _queue;            // guarded by _mutex
    std::map<WindowId, IWindowHandler*> _windows;         // guarded by _mutex; handlers used on the UI thread only
    std::set<std::shared_ptr<BlockingCall>> _calls;      // guarded by _mutex: callers still blocked
    bool _shutDown = false;                              // guarded by _mutex
    WindowId _lastWindowId = 0;                          // guarded by _mutex

    std::map<std::pair<WindowId, std::uintptr_t>, Timer> _timers;
    std::vector<ModalDialog*> _openDialogs;
    WizardSheet* _activeSheet = nullptr;
    bool _invalidated = true;
};

}  // namespace ui
