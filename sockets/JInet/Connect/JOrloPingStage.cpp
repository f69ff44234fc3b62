/*
 * Implements the gateway ping stage. onSocketReady clears the reply flag, writes the fixed request
 * in a single write and registers for read readiness. onReadable then reads whole lines until it
 * has the reply line and one line after it. _acceptReplyLine checks the reply line with
 * parseOrloMessage and requires response=0. _replySeen is the only state kept between readiness
 * callbacks, so a reply spread over several callbacks still completes on the line that follows the
 * reply.
 */
#include "sockets/JInet/Connect/JOrloPingStage.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvQueryString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {
namespace {

constexpr std::string_view kPingRequest = "ORLO request=ping&orlo=100 HTTP/1.0\r\n\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The first `wanted` tokens of the line, separated by runs of blanks; fewer when the
// line has fewer. The rest of the line is not looked at.
std::vector<std::string_view> leadingTokens(std::string_view line, std::size_t wanted)
{
    std::vector<std::string_view> tokens;
    std::size_t position = 0;
    while (tokens.size() < wanted) {
        while (position < line.size() && isBlank(line[position])) ++position;
        if (position == line.size()) break;
        const std::size_t begin = position;
        while (position < line.size() && !isBlank(line[position])) ++position;
        tokens.push_back(line.substr(begin, position - begin));
    }
    return tokens;
}

} // namespace

QvResult JOrloPingStage::parseOrloMessage(const char* line, QvQueryString& query)
{
    // A null line is read as empty text, so it yields no tokens and is reported as malformed.
    const std::vector<std::string_view> tokens = leadingTokens(line != nullptr ? line : "", 3);
    if (tokens.size() < 3 || tokens[0] != "ORLO" || tokens[2] != "HTTP/1.0") {
        return QvResult::makeError(QvError::eBadProtocol, u"Malformed ORLO message", QV_LOCATION);
    }
    // The token is copied into a std::string so that QvString receives a null-terminated string.
    query.update(QvString(std::string(tokens[1]).c_str()), true);
    return QvResult(QvError::eNoError);
}

void JOrloPingStage::onSocketReady()
{
    _replySeen = false;
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    uint32 written = 0;
    QvResult sent = socket->write(reinterpret_cast<const uint8*>(kPingRequest.data()),
                                  static_cast<uint32>(kPingRequest.size()), written);
    if (sent.succeeded() && written != kPingRequest.size()) {
        // A non-blocking socket that took only part of 39 bytes: the request is broken.
        sent = QvResult::makeError(QvError::eIOError, u"Partial write", QV_LOCATION);
    }
    if (sent.failed()) {
        // The write's own code goes into the message text, and the result's code is then replaced,
        // so every send failure carries eIOError.
        sent.appendMessage(u"Failed to send ORLO ping, code=%d", sent.getCode());
        sent.setCode(QvError::eIOError);
        reportFailure(sent);
        return;
    }
    const QvResult registered = watchForReading();
    if (registered.failed()) reportFailure(registered);
}

void JOrloPingStage::onReadable()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    std::array<char, kReplyLineBufferSize> line{};
    for (;;) {
        uint32 count = 0;
        bool endOfStream = false;
        QvResult read = socket->readLine(line.data(), static_cast<uint32>(line.size()), count, endOfStream);
        // eTimeout means no whole line is buffered yet, so the stage waits for the next readiness.
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            reportFailure(read);
            return;
        }
        // Any line after an accepted reply completes the stage, whatever that line holds.
        if (_replySeen) {
            reportComplete();
            return;
        }
        _replySeen = true;
        if (read.getCode() == QvStatus::eTruncated) {
            // Longer than the line buffer: no reply line of a gateway.
            QvResult malformed = QvResult::makeError(QvError::eBadProtocol, u"Malformed ORLO message", QV_LOCATION);
            malformed.appendMessage(u"Failed to parse ORLO ping response");
            reportFailure(malformed);
            return;
        }
        // After an accepted reply the loop reads on for the following line. A rejected reply has
        // already been reported, so the stage stops here.
        if (!_acceptReplyLine(line.data())) return;
    }
}

bool JOrloPingStage::_acceptReplyLine(const char* line)
{
    QvQueryString query;
    QvResult parsed = parseOrloMessage(line, query);
    if (parsed.failed()) {
        parsed.appendMessage(u"Failed to parse ORLO ping response");
        parsed.setCode(QvError::eBadProtocol);
        reportFailure(parsed);
        return false;
    }
    QvString response;
    // Example: "response=1", or a query with no response key, fails as a rejected ping.
    if (query.getValue(QvString(u"response"), response).failed() || response != QvString(u"0")) {
        reportFailure(QvResult::makeError(QvError::eBadProtocol, u"ORLO ping rejected", QV_LOCATION));
        return false;
    }
    return true;
}

} // namespace sockets::jinet
