/*
 * Implements the header view's lookups and edits as linear scans over the shared list, each
 * comparing names through namesMatch. get stops at the first match, while getAll, set and remove
 * visit every entry, and getContentLength builds on get. write renders the list in its stored
 * order, duplicates included.
 */
#include "sockets/JHttp/JHttpHeaderInterpreter.h"

#include <algorithm>

#include "sockets/JHttp/JHttpUtil.h"

namespace sockets::jhttp {

bool JHttpHeaderInterpreter::namesMatch(const QvString& left, const QvString& right)
{
    // The length test runs first, so names of different lengths are refused without the case-blind
    // comparison.
    return left.getLength() == right.getLength() &&
           left.compareNoCase(right).getCode() == QvStatus::eEqualTo;
}

bool JHttpHeaderInterpreter::get(const QvString& name, QvString& value) const
{
    for (const auto& [headerName, headerValue] : _headers) {
        if (namesMatch(headerName, name)) {
            value = headerValue;
            return true;
        }
    }
    // Clearing the out value means a caller never keeps a stale value after a miss.
    value.clear();
    return false;
}

bool JHttpHeaderInterpreter::getAll(const QvString& name, std::vector<QvString>& values) const
{
    values.clear();
    for (const auto& [headerName, headerValue] : _headers)
        if (namesMatch(headerName, name)) values.push_back(headerValue);
    return !values.empty();
}

void JHttpHeaderInterpreter::set(const QvString& name, const QvString& value)
{
    // The first match stays where it is and keeps its stored name, e.g. [A:1, B:2, a:3] with
    // set("a", "9") gives [A:9, B:2].
    auto first = std::find_if(_headers.begin(), _headers.end(),
                              [&](const auto& header) { return namesMatch(header.first, name); });
    if (first == _headers.end()) {
        _headers.emplace_back(name, value);
        return;
    }
    first->second = value;
    // Only entries after the first match are scanned, so the updated header itself is never
    // removed.
    _headers.erase(std::remove_if(first + 1, _headers.end(),
                                  [&](const auto& header) { return namesMatch(header.first, name); }),
                   _headers.end());
}

void JHttpHeaderInterpreter::add(const QvString& name, const QvString& value)
{
    _headers.emplace_back(name, value);
}

void JHttpHeaderInterpreter::remove(const QvString& name)
{
    _headers.erase(std::remove_if(_headers.begin(), _headers.end(),
                                  [&](const auto& header) { return namesMatch(header.first, name); }),
                   _headers.end());
}

QvResult JHttpHeaderInterpreter::getContentLength(int32& length) const
{
    QvString text;
    // Only the first Content-Length counts; later ones are ignored even when they differ.
    if (!get(u"Content-Length", text)) return QvResult(QvError::eNotFound);
    int32 value = 0;
    QvResult parsed = text.toInt32(value);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    // A parsed "-5" is refused here, so length is only ever set to zero or more.
    if (value < 0) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    length = value;
    return QvResult(QvError::eNoError);
}

QvResult JHttpHeaderInterpreter::write(QvMemWriter& writer) const
{
    for (const auto& [name, value] : _headers) {
        // Each pair is written as four UTF-8 pieces, e.g. ("Host", "a") gives "Host: a\r\n"; a
        // failure partway leaves the earlier pieces in the writer.
        for (const QvString& part : {name, QvString(u": "), value, QvString(u"\r\n")}) {
            QvResult result = JHttpUtil::writeUtf8(part, writer);
            if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        }
    }
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jhttp
