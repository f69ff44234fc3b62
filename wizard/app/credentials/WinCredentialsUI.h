#pragma once
// The wizard's credentials prompt: when a proxy asks for authentication during
// a test, the test library calls promptCredentials on one of its threads; the
// dialog runs on the UI thread (155 for the scheme "NTLM", 156 for any other)
// while the calling thread waits. One per wizard model, shared by its runners.
//
// Passwords are never logged; the dialog's copy is overwritten when it goes.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "wizard/lib/Impl/IWizCredentialUI.h"

namespace ui {
class UiLoop;
}
struct PendingPrompt;

class WinCredentialsUI final : public IWizCredentialUI, public std::enable_shared_from_this<WinCredentialsUI>
{
public:
    explicit WinCredentialsUI(std::weak_ptr<ui::UiLoop> loop) : _loop(std::move(loop)) {}

    // OK: eNoError with the typed values in the record (first domain, then user
    // name, then password; dialog 156 leaves the domain as it was). Cancel, a
    // cancelled prompt, a wizard that has closed or a call on the UI thread
    // itself: eUserCanceled (2028), the record unchanged, with the location
    // appended (source "WinCredentialsUI").
    QvResult promptCredentials(const QvString& scheme, const QvString& promptText,
                               sockets::jinet::JUserCredentials& record) override;
    // Closes every open credentials dialog (at once on the UI thread, else as
    // soon as the UI thread runs); each waiting prompt answers eUserCanceled.
    // eNoError.
    QvResult cancelPrompt() override;
    // UI thread, when the wizard's window goes: every open prompt and every
    // later one answers eUserCanceled at once.
    void closeForGood();

private:
    // UI thread.
    void _cancelPending();

    const std::weak_ptr<ui::UiLoop> _loop;
    std::atomic<bool> _closed{false};
    std::mutex _mutex;
    std::set<std::shared_ptr<PendingPrompt>> _pending;   // guarded by _mutex
};
