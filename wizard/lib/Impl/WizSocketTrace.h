#pragma once
// The socket trace of a test's socket session (service 301): every socket the
// session makes gets a WizSocketTrace numbered from the instance's sequence,
// which writes the socket's events, each stamped and followed by an empty line,
// and a dump of every byte sent and received into a report channel of its own
// (index 1). Credentials in the data are replaced (WizTraceRedactor).
//
// A dump shows at most kMaxDumpBytes of one call, then how many bytes it left out.
// A socket dumps at most kMaxTracedBytes in all, its first ones (the handshake
// that support reads): past them, reads and writes are only counted, and the
// socket's close (or the trace's end) writes one line with the count.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "wizard/lib/Impl/WizTraceRedactor.h"

class IWizTaskHost;
class WizReportChannel;
class WizTask;

namespace sockets::jscheduler {
class JSocketAddress;
}

class WizSocketTrace final : public sockets::jscheduler::ISocketIoMonitor
{
public:
    static constexpr int32 kMaxEventLineLength = 64;
    static constexpr uint32 kMaxDumpBytes = 16384;
    static constexpr uint32 kMaxTracedBytes = 65536;

    // Told of each connect before its line is written (the probe test labels its targets).
    using ConnectingHook = std::function<void(const sockets::jscheduler::JSocketAddress&)>;

    WizSocketTrace(uint32 number, std::shared_ptr<WizReportChannel> channel, ConnectingHook hook = nullptr);
    // Writes the count of the bytes not traced, unless the close did.
    ~WizSocketTrace() override;
    WizSocketTrace(const WizSocketTrace&) = delete;
    WizSocketTrace& operator=(const WizSocketTrace&) = delete;

    void onOpened() override;
    void onConnecting(const sockets::jscheduler::JSocketAddress& address) override;
    void onConnected() override;
    void onClosing() override;
    void onWritten(const uint8* bytes, uint32 count) override;
    void onRead(const uint8* bytes, uint32 count) override;
    void onWriteError(int32 winSockCode, const QvChar* text) override;
    void onReadError(int32 winSockCode, const QvChar* text) override;

    // The dump lines of shown bytes (each without the leading blanks): text lines
    // with line ends written as the visible "\r\n", "\r" or "\n", or hex lines of 16
    // bytes. Shared with the tests.
    static std::vector<std::string> dumpLines(const std::string& shown);

private:
    void _event(const QvString& line);
    void _data(const QvChar* verb, WizTraceRedactor& redactor, const uint8* bytes, uint32 count);
    // The line with the bytes past the socket's budget, once, when there were any.
    void _writeUntracedCount();

    const uint32 _number;
    const std::shared_ptr<WizReportChannel> _channel;
    const ConnectingHook _hook;
    QvString _destination;
    WizTraceRedactor _sent;
    WizTraceRedactor _received;
    uint32 _tracedBytes = 0;     // dumped so far, at most kMaxTracedBytes
    uint64 _untracedBytes = 0;   // read or written past the budget
};

// Service 301 of a test's session: a WizSocketTrace at the test's level for every
// socket. The sockets of a test that was cancelled trace into channels outside
// the report (WizTask::createChannel).
class WizSocketTraceSource final : public sockets::jinet::IJInetIoMonitorSource
{
public:
    WizSocketTraceSource(std::shared_ptr<IWizTaskHost> host, uint32 level,
                         WizSocketTrace::ConnectingHook hook = nullptr, std::weak_ptr<const WizTask> task = {});

    int32 getServiceId() const override;
    void createIoMonitor(std::shared_ptr<sockets::jscheduler::ISocketIoMonitor>& monitor) override;

private:
    const std::weak_ptr<IWizTaskHost> _host;
    const uint32 _level;
    const WizSocketTrace::ConnectingHook _hook;
    const std::weak_ptr<const WizTask> _task;
};
