/*
 * Runs one WPAD request through the shared executor, with itself as listener, and ends on the
 * first of URL, failure or timeout. _waiting marks an open request: each callback acts only while
 * it is set, and cancel() and the destructor withdraw the request only then.
 */
#include "sockets/JInet/Sniff/JScriptSnifferWpad.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Interface/JWpadExecutor.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kStartFunction = u"sockets::jinet::JScriptSnifferWpad::start()";
constexpr const QvChar* kUrlFunction = u"sockets::jinet::JScriptSnifferWpad::onWpadUrl()";
constexpr const QvChar* kTimeoutFunction = u"sockets::jinet::JScriptSnifferWpad::onWpadTimeout()";

} // namespace

JScriptSnifferWpad::JScriptSnifferWpad(JWpadExecutor& executor) : _executor(executor) {}

JScriptSnifferWpad::~JScriptSnifferWpad()
{
    // The executor was given this sniffer as listener; an open request is withdrawn before it
    // goes.
    if (_waiting) _executor.cancel(*this);
}

uint32 JScriptSnifferWpad::requestTimeoutMs(int32 remainingMs)
{
    // Examples: 45000 ms left gives 30000, 12000 gives 12000, 0 or -5 gives 0.
    return std::min<uint32>(remainingMs > 0 ? static_cast<uint32>(remainingMs) : 0, kMaxWaitMs);
}

void JScriptSnifferWpad::start(jscheduler::IScheduler& scheduler)
{
    QvDebug::logMessage(0, kStartFunction, nullptr, u"JScriptSnifferWpad: enter");
    // Set before runWpad(), since an answer inside that call is dropped unless _waiting is already
    // true.
    _waiting = true;
    // A remembered URL is answered inside this call.
    _executor.runWpad(scheduler, requestTimeoutMs(getRemainingMs()), *this);
}

void JScriptSnifferWpad::cancel()
{
    if (!_waiting) return;
    // Cleared first, so late reports are ignored.
    _waiting = false;
    _executor.cancel(*this);
}

void JScriptSnifferWpad::onWpadUrl(const QvString& url)
{
    if (!_waiting) return;
    QvDebug::logMessage(0, kUrlFunction, nullptr, u"JScriptSnifferWpad: url=%s", url.getText());
    // Score 90 and the WPAD source bit.
    addScriptUrl(url, FidelityScore(kScriptScore), static_cast<int32>(JDetectorsHistory::kWpad));
    _end();
}

void JScriptSnifferWpad::onWpadFailed(const QvResult& result)
{
    if (!_waiting) return;
    result.logWithText(0, u"JScriptSnifferWpad: failed");
    _end();
}

void JScriptSnifferWpad::onWpadTimeout()
{
    if (!_waiting) return;
    QvDebug::logMessage(0, kTimeoutFunction, nullptr, u"JScriptSnifferWpad: timeout");
    _end();
}

void JScriptSnifferWpad::_end()
{
    // Cleared before finish(), so repeated callbacks and the destructor do nothing more.
    _waiting = false;
    finish();
}

} // namespace sockets::jinet
