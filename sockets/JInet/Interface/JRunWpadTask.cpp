/*
 * Performs one WPAD detection on a pool thread. It loads wininet.dll for the length of the call,
 * resolves DetectAutoProxyUrl and asks it to write the script URL into a zeroed buffer. Every
 * failure ends as an error code handed to the executor's onRunFailed, whether the library is
 * missing, the entry point is missing or the detection itself fails. Success hands the URL to
 * onUrlFound. Nothing is reported once the thread has been asked to stop.
 */
#include "sockets/JInet/Interface/JRunWpadTask.h"

#include <array>

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinInetStandIn.h"
#include "runtime/Code/QvLoadLibrary.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JInet/Interface/IWpadExecListener.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kRunFunction = u"sockets::jinet::JRunWpadTask::run()";
// DHCP and DNS.
constexpr int32 kWpadSource = 3;
constexpr uint32 kDetectFlags = platform::net::kAutoProxyDetectTypeDhcp | platform::net::kAutoProxyDetectTypeDnsA;

} // namespace

JRunWpadTask::JRunWpadTask(IWpadExecListener& executor) : QvTask(u"runWpad", 0), _executor(executor)
{
}

void JRunWpadTask::run(QvResult& result, QvThread& thread)
{
    QvDebug::logMessage(0, kRunFunction, nullptr, u"JRunWpadTask: enter");
    QvDebug::logMessage(0, kRunFunction, nullptr, u"WPAD source %d", kWpadSource);

    // Zero-filled, and the call is offered one byte less than its size, so the last byte stays NUL
    // and the text is always terminated.
    std::array<char, kUrlBufferSize> url{};
    // Stays at module-not-found when the library cannot be loaded.
    uint32 error = platform::loader::kErrorModNotFound;
    {
        // Freed again when the run is over.
        QvLoadLibrary wininet(u"wininet.dll", 0);
        if (wininet.isUsable()) {
            const auto detect = platform::loader::entryPointAs<platform::loader::wininet::DetectAutoProxyUrlFunction>(
                wininet.getProcAddress("DetectAutoProxyUrl"));
            // A missing entry point fails like a failed detection, so that the
            // requests waiting for this run still get their answer.
            error = detect != nullptr ? detect(url.data(), kUrlLength, kDetectFlags)
                                      : platform::loader::kErrorProcNotFound;
        }
    }

    // A stop request suppresses both reports, so the executor hears nothing from a run cut short
    // by the pool stopping.
    if (!thread.isStopRequested()) {
        if (error == 0) {
            // An empty result still goes to onUrlFound, which treats it as no find.
            const QvString found(url.data());
            QvDebug::logMessage(0, kRunFunction, nullptr, u"JRunWpadTask: url=%s", found.getText());
            _executor.onUrlFound(found);
        } else {
            QvDebug::logMessage(0, kRunFunction, nullptr, u"JRunWpadTask: failed, err=%u", error);
            _executor.onRunFailed(QvResult(QvError::eSomeError, u"WPAD failed, err=%u", error));
        }
    }
    QvDebug::logMessage(0, kRunFunction, nullptr, u"JRunWpadTask: exit");
    result = QvResult(QvError::eNoError);
}

} // namespace sockets::jinet
