/*
 * Writes the HTTP join request a client sends to the gateway, and parses the gateway's HTTP answer
 * into a ConnectResponse. For protocol version 1 the request is the single legacy servlet line.
 * For any other version it is the hello line listing each supported version. Both are followed by
 * a keep-alive header and the blank line that ends the head. Parsing waits until the head is
 * complete (and, for the legacy form, a body that also ends in a blank line), checks for status
 * 200, then reads either the body's number or the Result-Code, Protocol-Version and Rpc-Version
 * headers. The response's protocolVersion selects the form, so the caller must set it before
 * parsing.
 */
#include "comm/session/rpc/JoinHttpForms.h"

#include <charconv>
#include <string_view>

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::session::rpc {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kKeepAlive = "Connection: Keep-Alive\r\n\r\n";

// Formats one request line around the text within its bound and writes it.
int32 writeLine(QvMemWriter& writer, int32 limit, const char* format, const char* text)
{
    QvAsciiString line;
    const QvResult formatted = line.format(limit, format, text ? text : "");
    // A line longer than the limit is reported as eTooMany rather than sent cut short; a null text
    // is formatted as empty.
    if (formatted.getCode() == QvStatus::eTruncated) return QvError::eTooMany;
    if (qvFailed(formatted.getCode())) return formatted.getCode();
    return writer.writeBytes(line.getText(), static_cast<uint32>(line.getNumBytes()));
}

int32 writeHello(const ConnectProperties& request, QvMemWriter& writer)
{
    // 15 is the literal's length without its terminator. Each version appends
    // "supported_versions=N&", so versions {2,3} give "GET
    // /ZUR_Hello?supported_versions=2&supported_versions=3&zur_id=...", the last '&' joining the
    // id.
    int32 code = writer.writeBytes("GET /ZUR_Hello?", 15);
    for (const uint16 version : request.supportedVersions) {
        // The previous write is checked before each version, so the first failure stops the loop;
        // the check after the loop covers the last write.
        if (qvFailed(code)) return code;
        QvAsciiString line;
        const QvResult formatted = line.format(kHttpLineLimit, "supported_versions=%d&", static_cast<int>(version));
        if (qvFailed(formatted.getCode())) return formatted.getCode();
        code = writer.writeBytes(line.getText(), static_cast<uint32>(line.getNumBytes()));
    }
    if (!qvFailed(code)) code = writeLine(writer, kHttpIdLineLimit, "zur_id=%s HTTP/1.0\r\n", request.zurId.getText());
    return code;
}

// Leading blanks, then a decimal int32 (characters after it are ignored):
// eBadFormat when there is no number or it passes the int32 range.
int32 parseDecimal(std::string_view text, int32& out)
{
    // Empty or all-blank text holds no number.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return QvError::eBadFormat;
    text.remove_prefix(first);
    // std::from_chars takes no leading '+', so one is skipped here; a '-' is accepted. Example: "
    // +42 abc" gives 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports both a missing number and an out-of-range one, such as 3000000000,
    // through error.
    if (error != std::errc() || end == text.data()) return QvError::eBadFormat;
    out = value;
    return QvError::eNoError;
}

// The status code between the first and the second blank of the first line.
int32 checkStatus(std::string_view text)
{
    // Example "HTTP/1.0 200 OK\r\n": blanks at 8 and 12 give the code "200". A line with fewer
    // than two blanks, such as "HTTP/1.0 200", is eBadProtocol; any other status, or a code that
    // is not a number, is eUnexpected.
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const size_t firstBlank = line.find(' ');
    const size_t secondBlank = firstBlank == std::string_view::npos ? firstBlank : line.find(' ', firstBlank + 1);
    if (secondBlank == std::string_view::npos) return QvError::eBadProtocol;
    int32 status = 0;
    const std::string_view code = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    if (qvFailed(parseDecimal(code, status)) || status != 200) return QvError::eUnexpected;
    return QvError::eNoError;
}

// The value after the first occurrence of the name, up to the line's end.
int32 headerValue(std::string_view text, std::string_view name, int32& out)
{
    // The search covers the whole text, head and body, is case-sensitive and can match inside a
    // line, so the first match wins. Example: "Result-Code: 0\r\n" leaves " 0", parsed as 0.
    const size_t found = text.find(name);
    if (found == std::string_view::npos) return QvError::eNotFound;
    std::string_view value = text.substr(found + name.size());
    value = value.substr(0, value.find(kLineEnd));
    return parseDecimal(value, out);
}

int32 parseLegacy(std::string_view text, ConnectResponse& response)
{
    // The caller has already found both blank lines, so neither find returns npos; the body is the
    // text between the first and the second "\r\n\r\n".
    const size_t bodyStart = text.find(kHeadEnd) + kHeadEnd.size();
    const size_t bodyEnd = text.find(kHeadEnd, bodyStart);
    int32 result = 0;
    const int32 code = parseDecimal(text.substr(bodyStart, bodyEnd - bodyStart), result);
    if (qvFailed(code)) return code;
    response.resultCode = result;
    // A legacy answer carries only the result code; both versions are fixed at 1.
    response.protocolVersion = 1;
    response.rpcVersion = 1;
    return QvError::eNoError;
}

int32 parseHello(std::string_view text, ConnectResponse& response)
{
    int32 result = 0;
    int32 version = 0;
    int32 code = headerValue(text, "Result-Code:", result);
    if (!qvFailed(code)) code = headerValue(text, "Protocol-Version:", version);
    if (qvFailed(code)) return code;
    response.resultCode = result;
    response.protocolVersion = static_cast<uint16>(version);
    // Below protocol version 3 there is no Rpc-Version header and the RPC version is 1; from
    // version 3 on, a missing header fails the parse with eNotFound.
    if (version < 3) {
        response.rpcVersion = 1;
        return QvError::eNoError;
    }
    int32 rpcVersion = 0;
    code = headerValue(text, "Rpc-Version:", rpcVersion);
    if (qvFailed(code)) return code;
    // Only the low byte is kept, so 257 becomes 1.
    response.rpcVersion = static_cast<uint8>(rpcVersion & 0xFF);
    return QvError::eNoError;
}

} // namespace

int32 writeHttpJoinRequest(const ConnectProperties& request, QvMemWriter& writer)
{
    // Protocol version 1 selects the legacy line, bounded by kHttpLineLimit; any other value
    // writes the hello, whose id line has the larger kHttpIdLineLimit.
    int32 code = request.protocolVersion == 1
                     ? writeLine(writer, kHttpLineLimit,
                                 "GET /servlet/Orlo?request=zur_join&protocol_version=1&zur_id=%s HTTP/1.0\r\n",
                                 request.zurId.getText())
                     : writeHello(request, writer);
    if (!qvFailed(code)) code = writer.writeBytes(kKeepAlive.data(), static_cast<uint32>(kKeepAlive.size()));
    // Any code that is not a failure is returned as eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 parseHttpJoinAnswer(QvMemReader& reader, ConnectResponse& response)
{
    // The reader's remaining bytes are viewed without being consumed, so an incomplete answer
    // returns eInProgress and can be parsed again once more bytes arrive.
    const std::string_view text(reinterpret_cast<const char*>(reader.getCurrentPointer()), reader.getAvailable());
    const bool legacy = response.protocolVersion <= 1;
    const size_t headEnd = text.find(kHeadEnd);
    if (headEnd == std::string_view::npos) return QvStatus::eInProgress;
    // The legacy form also needs its body closed by a second blank line.
    if (legacy && text.find(kHeadEnd, headEnd + kHeadEnd.size()) == std::string_view::npos) {
        return QvStatus::eInProgress;
    }
    int32 code = checkStatus(text);
    if (!qvFailed(code)) code = legacy ? parseLegacy(text, response) : parseHello(text, response);
    if (qvFailed(code)) return code;
    // On success every remaining byte is consumed, including any that follow the answer; on
    // failure the reader is left as it was.
    reader.skip(reader.getAvailable());
    return QvError::eNoError;
}

} // namespace comm::session::rpc
