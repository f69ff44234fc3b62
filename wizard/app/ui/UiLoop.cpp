/*
 * Runs the UI thread's work queue, window table, timers and blocking calls from other threads.
 * Other threads queue work with post, invoke, invokeAndWait or runBlockingDialog under _mutex and
 * wake the backend; the backend's pump calls dispatch on the UI thread, which runs the queued
 * tasks and then the due timers. Each blocking call stays in _calls until it is answered, so
 * cancelAll and shutdown can release every waiting thread with kIdCancel. Timers and open dialogs
 * are kept outside the mutex.
 */
#include "wizard/app/ui/UiLoop.h"

#include <algorithm>

#include "wizard/app/ui/ModalDialog.h"

namespace ui {

// A caller on another thread waiting for the UI thread: either work to run
// or a dialog to show. The dialog is made, kept and closed on the UI thread.
struct UiLoop::BlockingCall {
    std::function<void()> task;
    // Set for dialog calls; the dialog is kept here so it lives on after the answer until its
    // close task runs.
    std::function<std::unique_ptr<ModalDialog>()> make;
    std::unique_ptr<ModalDialog> dialog;  // UI thread only

    std::mutex mutex;
    std::condition_variable answeredChanged;
    // The first answer wins: once it is true, later answers and the queued task are skipped.
    bool answered = false;  // guarded by mutex
    int answer = kIdCancel; // guarded by mutex
};

namespace {

// Declared ahead because answerCall uses it before its definition.
void answer(UiLoop::BlockingCall& call, int result);

}  // namespace

UiLoop::Clock UiLoop::steadyClock()
{
    // Counted from the steady clock's epoch; only differences and comparisons are used.
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    };
}

std::shared_ptr<UiLoop> UiLoop::make(std::unique_ptr<IUiBackend> backend, const ResourceTables& resources, Clock clock)
{
    // Owned by a shared_ptr from the start, since TemplateWindow::sharedLoop relies on
    // shared_from_this.
    return std::shared_ptr<UiLoop>(new UiLoop(std::move(backend), resources, std::move(clock)));
}

// The thread that constructs the loop is recorded as its UI thread.
UiLoop::UiLoop(std::unique_ptr<IUiBackend> backend, const ResourceTables& resources, Clock clock)
    : _backend(std::move(backend)), _resources(resources), _clock(std::move(clock)), _uiThread(std::this_thread::get_id())
{
}

UiLoop::~UiLoop() = default;

bool UiLoop::post(WindowId window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    {
        std::lock_guard guard(_mutex);
        // Unknown windows are refused here; _deliver checks again, since the window may close
        // before the message runs.
        if (_shutDown || _windows.count(window) == 0) return false;
        _queue.push_back([this, window, message, wParam, lParam] { _deliver(window, message, wParam, lParam); });
    }
    // The backend is woken after the lock is released.
    _backend->wake();
    return true;
}

bool UiLoop::invoke(std::function<void()> task)
{
    {
        std::lock_guard guard(_mutex);
        if (_shutDown) return false;
        _queue.push_back(std::move(task));
    }
    _backend->wake();
    return true;
}

namespace {

void answerCall(std::mutex& loopMutex, std::set<std::shared_ptr<UiLoop::BlockingCall>>& calls,
                const std::shared_ptr<UiLoop::BlockingCall>& call, int result)
{
    {
        std::lock_guard guard(loopMutex);
        calls.erase(call);
    }
    answer(*call, result);
}

void answer(UiLoop::BlockingCall& call, int result)
{
    {
        std::lock_guard guard(call.mutex);
        if (call.answered) return;
        call.answered = true;
        call.answer = result;
    }
    call.answeredChanged.notify_all();
}

int waitForAnswer(UiLoop::BlockingCall& call)
{
    std::unique_lock guard(call.mutex);
    call.answeredChanged.wait(guard, [&call] { return call.answered; });
    return call.answer;
}

}  // namespace

bool UiLoop::invokeAndWait(const std::function<void()>& task)
{
    // On the UI thread the task runs directly; queuing it and then waiting would block the thread
    // that must run it.
    if (isUiThread()) {
        task();
        return true;
    }
    auto call = std::make_shared<BlockingCall>();
    call->task = task;
    {
        std::lock_guard guard(_mutex);
        if (_shutDown) return false;
        _calls.insert(call);
        _queue.push_back([this, call] {
            {
                std::lock_guard callGuard(call->mutex);
                // Answered already: cancelAll released the caller before the task ran.
                if (call->answered) return;  // cancelled: the caller has gone on
            }
            call->task();
            // Removed from _calls under the loop's mutex before the caller is released.
            answerCall(_mutex, _calls, call, kIdOk);
        });
    }
    _backend->wake();
    // Only a task that ran gives kIdOk; a cancelled call gives kIdCancel and thus false.
    return waitForAnswer(*call) == kIdOk;
}

int UiLoop::runBlockingDialog(std::function<std::unique_ptr<ModalDialog>()> make)
{
    // Refused on the UI thread, which would wait on itself.
    if (isUiThread()) return kIdCancel;
    auto call = std::make_shared<BlockingCall>();
    call->make = std::move(make);
    {
        std::lock_guard guard(_mutex);
        if (_shutDown) return kIdCancel;
        _calls.insert(call);
        _queue.push_back([this, call] { _showBlockingDialog(call); });
    }
    _backend->wake();
    return waitForAnswer(*call);
}

void UiLoop::_showBlockingDialog(const std::shared_ptr<BlockingCall>& call)
{
    {
        std::lock_guard guard(call->mutex);
        if (call->answered) return;  // cancelled before it could be shown
    }
    // A null factory or a null dialog answers kIdCancel at once.
    call->dialog = call->make ? call->make() : nullptr;
    if (!call->dialog) {
        answerCall(_mutex, _calls, call, kIdCancel);
        return;
    }
    // The caller is answered as soon as the dialog ends; the dialog itself is
    // closed after the handler that ended it has returned.
    call->dialog->open(*this, [this, call](int result) {
        answerCall(_mutex, _calls, call, result);
        // The lambda's copy of call keeps the record and its dialog alive until the close has run.
        invoke([call] {
            if (call->dialog) call->dialog->close();
            call->dialog.reset();
        });
    });
}

WindowId UiLoop::addWindow(IWindowHandler& handler)
{
    std::lock_guard guard(_mutex);
    // Ids start at 1 and only grow, so 0 never names a window.
    const WindowId window = ++_lastWindowId;
    _windows.emplace(window, &handler);
    return window;
}

void UiLoop::removeWindow(WindowId window)
{
    {
        std::lock_guard guard(_mutex);
        _windows.erase(window);
    }
    // Every timer of the window goes with it; _timers is not under the mutex.
    std::erase_if(_timers, [window](const auto& entry) { return entry.first.first == window; });
}

bool UiLoop::hasWindow(WindowId window) const
{
    std::lock_guard guard(_mutex);
    return _windows.count(window) != 0;
}

void UiLoop::_deliver(WindowId window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    IWindowHandler* handler = nullptr;
    {
        std::lock_guard guard(_mutex);
        const auto found = _windows.find(window);
        if (found == _windows.end()) return;
        handler = found->second;
    }
    // The handler is called outside the lock, so it may post, add or remove windows without
    // deadlocking.
    handler->onMessage(message, wParam, lParam);
}

bool UiLoop::setTimer(WindowId window, std::uintptr_t id, std::uint32_t milliseconds)
{
    if (!hasWindow(window)) return false;
    // Setting an existing id replaces its interval and restarts it from now: 500 ms set at 1000 is
    // due at 1500.
    _timers[{window, id}] = Timer{milliseconds, now() + std::chrono::milliseconds(milliseconds)};
    return true;
}

bool UiLoop::killTimer(WindowId window, std::uintptr_t id)
{
    return _timers.erase({window, id}) != 0;
}

std::optional<std::chrono::milliseconds> UiLoop::nextTimerDue() const
{
    std::optional<std::chrono::milliseconds> next;
    for (const auto& [key, timer] : _timers) {
        // The earliest due time among all timers; nullopt when there are none.
        if (!next || timer.due < *next) next = timer.due;
    }
    return next;
}

void UiLoop::_fireDueTimers()
{
    const std::chrono::milliseconds at = now();
    std::vector<std::pair<WindowId, std::uintptr_t>> due;
    for (const auto& [key, timer] : _timers) {
        // Keys are collected first because handlers may set or kill timers while the map would be
        // iterated.
        if (timer.due <= at) due.push_back(key);
    }
    for (const auto& key : due) {
        const auto found = _timers.find(key);
        if (found == _timers.end()) continue;  // killed by an earlier handler
        // Rescheduled from now before delivery, and an interval of 0 counts as 1 ms: at 2000 it is
        // next due at 2001, so it fires at most once per pass.
        found->second.due = at + std::chrono::milliseconds(std::max<std::uint32_t>(found->second.interval, 1));
        _deliver(key.first, kWmTimer, key.second, 0);
    }
}

void UiLoop::dispatch()
{
    // One task at a time: a task that runs a modal loop dispatches the work
    // queued behind it from inside that loop.
    std::size_t left = 0;
    {
        std::lock_guard guard(_mutex);
        // Only the tasks present now run; work queued during this pass, including a task queuing
        // itself, waits for the next dispatch.
        left = _queue.size();
    }
    for (; left > 0; --left) {
        std::function<void()> task;
        {
            std::lock_guard guard(_mutex);
            if (_queue.empty()) break;
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        task();
    }
    _fireDueTimers();
}

int UiLoop::doModal(ModalDialog& dialog)
{
    dialog.open(*this, {});
    // A nested pump: dispatch keeps running queued work and timers until the dialog ends.
    _backend->pumpUntil(*this, [&dialog] { return dialog.ended(); });
    dialog.close();
    return dialog.result();
}

void UiLoop::dialogOpened(ModalDialog& dialog)
{
    _openDialogs.push_back(&dialog);
    invalidate();
}

void UiLoop::dialogClosed(ModalDialog& dialog)
{
    std::erase(_openDialogs, &dialog);
    invalidate();
}

void UiLoop::cancelAll()
{
    std::vector<std::shared_ptr<BlockingCall>> calls;
    {
        std::lock_guard guard(_mutex);
        calls.assign(_calls.begin(), _calls.end());
    }
    for (const auto& call : calls) {
        // A shown dialog is ended with kIdCancel, and its onEnd answers the caller; any other call
        // is answered directly, which also makes its queued task skip.
        if (call->dialog && !call->dialog->ended()) call->dialog->endDialog(kIdCancel);
        else answerCall(_mutex, _calls, call, kIdCancel);
    }
}

void UiLoop::shutdown()
{
    cancelAll();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(_mutex);
        _shutDown = true;
        // The queue is taken under the lock and destroyed outside it, so the tasks' captures are
        // released without holding the mutex.
        dropped.swap(_queue);
    }
    dropped.clear();
    // A caller that queued its call after cancelAll looked is answered too: its
    // work was dropped with the queue.
    cancelAll();
    while (!_openDialogs.empty()) _openDialogs.back()->close();
    // Cleared after the dialogs have closed, so no timer outlives the loop's run.
    _timers.clear();
    // Told last, once no window or dialog is left for it to show.
    _backend->loopShutDown();
}

}  // namespace ui
