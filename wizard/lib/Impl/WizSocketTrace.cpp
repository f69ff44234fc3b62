/*
 * Writes a socket's life to the report: creation, connecting, connected, errors, each read and
 * write with a dump of its bytes, and closing. WizSocketTraceSource is the service the socket
 * library asks for a monitor. It makes one WizSocketTrace per socket, numbered from the host's
 * sequence, writing to a channel at its level, or to a detached channel once its task is
 * cancelled. Each direction's bytes pass through its own redactor before being dumped. The bytes
 * shown per trace are capped, and the rest is counted and reported when the socket closes or the
 * trace is destroyed.
 */
#include "wizard/lib/Impl/WizSocketTrace.h"

#include <algorithm>

#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JScheduler/JSocketAddress.h"
#include "wizard/lib/Impl/IWizTaskHost.h"
#include "wizard/lib/Impl/WizTask.h"
#include "wizard/lib/Report/IWizReportChannels.h"
#include "wizard/lib/Report/WizReportChannel.h"

namespace {

template <typename... Arguments>
QvString eventLine(const QvChar* format, Arguments... arguments)
{
    QvString line;
    line.formatLimited(WizSocketTrace::kMaxEventLineLength, format, arguments...);
    return line;
}

// Tab, line feed, carriage return and values from 32 to 127 count as text. Any other byte, for
// example 0 or 200, sends the whole dump to hex.
bool isShownAsText(const std::string& bytes)
{
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value != 9 && value != 10 && value != 13 && (value < 32 || value > 127)) return false;
    }
    return true;
}

// Splits the text at line breaks, keeping each break visible as an escape at its line's end, with
// a CR LF pair as one break. For example "a", CR, LF, "b", LF gives the lines a\r\n and b\n. A
// tail with no break becomes its own line, and empty input gives no lines.
void textLines(const std::string& shown, std::vector<std::string>& lines)
{
    std::string line;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const char byte = shown[index];
        if (byte == '\r' && index + 1 < shown.size() && shown[index + 1] == '\n') {
            lines.push_back(line + "\\r\\n");
            ++index;
        } else if (byte == '\r') {
            lines.push_back(line + "\\r");
        } else if (byte == '\n') {
            lines.push_back(line + "\\n");
        } else {
            line += byte;
            continue;
        }
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
}

// Each line holds sixteen bytes as two lowercase hex digits and a space each, padded with three
// spaces per missing byte so the character column lines up. After a space come the bytes as
// characters, with anything outside 32 to 127 shown as ".". For example, 17 bytes give two lines,
// the second with one byte and 15 pads.
void hexLines(const std::string& shown, std::vector<std::string>& lines)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t start = 0; start < shown.size(); start += 16) {
        std::string hex;
        std::string characters;
        for (std::size_t index = start; index < start + 16; ++index) {
            if (index >= shown.size()) {
                hex += "   ";
                continue;
            }
            const auto value = static_cast<unsigned char>(shown[index]);
            hex += kDigits[value >> 4];
            hex += kDigits[value & 0xF];
            hex += ' ';
            characters += value >= 32 && value <= 127 ? static_cast<char>(value) : '.';
        }
        lines.push_back(hex + " " + characters);
    }
}

} // namespace

WizSocketTrace::WizSocketTrace(uint32 number, std::shared_ptr<WizReportChannel> channel, ConnectingHook hook)
    : _number(number), _channel(std::move(channel)), _hook(std::move(hook))
{
}

std::vector<std::string> WizSocketTrace::dumpLines(const std::string& shown)
{
    std::vector<std::string> lines;
    if (isShownAsText(shown))
        textLines(shown, lines);
    else
        hexLines(shown, lines);
    return lines;
}

void WizSocketTrace::_event(const QvString& line)
{
    _channel->write(line, 1, true);
    _channel->write(QvString(), 1, false);
}

WizSocketTrace::~WizSocketTrace()
{
    // A trace destroyed without a close still reports its untraced count.
    _writeUntracedCount();
}

void WizSocketTrace::_writeUntracedCount()
{
    // The count is reset after writing, so a close followed by destruction writes it only once.
    if (_untracedBytes == 0) return;
    QvString left;
    left.format(u"  ... %I64u more bytes not shown", _untracedBytes);
    _channel->write(left, 1, false);
    _channel->write(QvString(), 1, false);
    _untracedBytes = 0;
}

void WizSocketTrace::_data(const QvChar* verb, WizTraceRedactor& redactor, const uint8* bytes, uint32 count)
{
    // Once kMaxTracedBytes have been shown, later reads and writes are only counted, with no event
    // line, and appear in the total written at close.
    if (_tracedBytes >= kMaxTracedBytes) {
        _untracedBytes += count;
        return;
    }
    _event(eventLine(u"socket %u %s %u bytes", _number, verb, count));
    // The shown part is the smallest of the count, kMaxDumpBytes and what is left of the budget
    // that reads and writes share. For example, if 100 is the smallest and is the budget left, a
    // 300-byte read shows 100 bytes and reports 200 more.
    const uint32 budget = kMaxTracedBytes - _tracedBytes;
    const uint32 shownCount = std::min({count, kMaxDumpBytes, budget});
    _tracedBytes += shownCount;
    std::string shown;
    // Only the shown bytes go to the redactor, and the dump is of its output rather than the raw
    // bytes.
    redactor.pass(bytes, shownCount, shown);
    for (const std::string& line : dumpLines(shown)) _channel->write(QvString(("  " + line).c_str()), 1, false);
    if (shownCount < count) {
        QvString left;
        left.format(u"  ... %u more bytes not shown", count - shownCount);
        _channel->write(left, 1, false);
    }
    _channel->write(QvString(), 1, false);
}

void WizSocketTrace::onOpened()
{
    _event(eventLine(u"socket %u created", _number));
}

void WizSocketTrace::onConnecting(const sockets::jscheduler::JSocketAddress& address)
{
    // The destination is kept for the later connected line, and the hook sees the address before
    // the connecting event is written.
    _destination = address.toString();
    if (_hook) _hook(address);
    _event(eventLine(u"socket %u connecting to: %s", _number, _destination.getText()));
}

void WizSocketTrace::onConnected()
{
    _event(eventLine(u"socket %u connected to: %s", _number, _destination.getText()));
}

void WizSocketTrace::onClosing()
{
    _writeUntracedCount();
    _event(eventLine(u"socket %u closed", _number));
}

void WizSocketTrace::onWritten(const uint8* bytes, uint32 count)
{
    _data(u"write", _sent, bytes, count);
}

void WizSocketTrace::onRead(const uint8* bytes, uint32 count)
{
    _data(u"read", _received, bytes, count);
}

void WizSocketTrace::onWriteError(int32 winSockCode, const QvChar* text)
{
    // A null text prints as empty.
    _event(eventLine(u"socket %u error %d: %s", _number, winSockCode, text ? text : u""));
}

void WizSocketTrace::onReadError(int32 winSockCode, const QvChar* text)
{
    _event(eventLine(u"socket %u error %d: %s", _number, winSockCode, text ? text : u""));
}

WizSocketTraceSource::WizSocketTraceSource(std::shared_ptr<IWizTaskHost> host, uint32 level,
                                           WizSocketTrace::ConnectingHook hook, std::weak_ptr<const WizTask> task)
    : _host(host), _level(level), _hook(std::move(hook)), _task(std::move(task))
{
}

int32 WizSocketTraceSource::getServiceId() const
{
    return sockets::jinet::JInetServiceId::eSocketIoMonitorSource;
}

void WizSocketTraceSource::createIoMonitor(std::shared_ptr<sockets::jscheduler::ISocketIoMonitor>& monitor)
{
    // The monitor is cleared first, so each early return, when the host is gone or no channel was
    // made, leaves the caller without a monitor.
    monitor.reset();
    const std::shared_ptr<IWizTaskHost> host = _host.lock();
    if (!host) return;
    std::shared_ptr<WizReportChannel> channel;
    const std::shared_ptr<const WizTask> task = _task.lock();
    // A cancelled task's sockets get a detached channel instead of one from the host's report. A
    // task that is already destroyed counts as not cancelled.
    if (task && task->isCancelled())
        channel = WizReportChannel::createDetached();
    else
        host->getReport()->createChannel(_level, channel);
    if (!channel) return;
    // Each monitor takes the host's next sequence number as the socket number shown in all its
    // lines.
    monitor = std::make_shared<WizSocketTrace>(host->nextSequence(), std::move(channel), _hook);
}
