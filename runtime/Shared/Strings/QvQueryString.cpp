/*
 * Keeps unique name-value pairs in a std::map, whose QvString operator< orders names by code unit.
 * update parses name=value&name=value text into the map, URL-decoding each part on request, and
 * encode writes the map back out in name order, URL-encoding on request. Lookup, removal and the
 * emptiness test work on the map directly.
 */
#include "runtime/Shared/Strings/QvQueryString.h"

#include <iterator>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvURLCoder.h"

QvString& QvQueryString::operator[](const QvString& name)
{
    // Inserts an empty value when the name is absent, so reading through this operator also adds
    // the name.
    return _pairs[name];
}

QvResult QvQueryString::getValue(const QvString& name, QvString& value) const
{
    const auto found = _pairs.find(name);
    // On eNotFound the caller's value is left unchanged.
    if (found == _pairs.end()) return QvResult(QvError::eNotFound);
    value = found->second;
    return QvResult(QvError::eNoError);
}

void QvQueryString::remove(const QvString& name)
{
    _pairs.erase(name);
}

int32 QvQueryString::isEmpty() const
{
    // Returns QvStatus::eYes or eNo, not a bool.
    return _pairs.empty() ? QvStatus::eYes : QvStatus::eNo;
}

void QvQueryString::update(const QvString& text, bool decode)
{
    const int32 length = static_cast<int32>(text.getLength());
    int32 position = 0;
    while (position < length) {
        // find gives a negative index when no & follows, so the last pair runs to the end of the
        // text.
        const int32 separator = text.find(u"&", position);
        const int32 end = separator < 0 ? length : separator;
        const QvString pair = text.substr(position, end - position);
        // Skips the &. A trailing & makes position equal the length and ends the loop without an
        // empty pair, while && in the middle yields an empty pair that the = check below skips.
        position = end + 1;

        const int32 equals = pair.find(u"=", 0);
        if (equals < 0) {
            QvDebug::logMessage(0, nullptr, nullptr, u"%s - Search for = in query key-value pair failed (%s)",
                                u"QvQueryString::update()", pair.getText());
            continue;
        }
        QvString name = pair.substr(0, equals);
        QvString value = pair.substr(equals + 1);
        if (decode) {
            QvString decodedName;
            QvString decodedValue;
            QvResult result = QvURLCoder::decode(decodedName, name);
            // The value is decoded only after the name decoded; a failure of either drops the
            // whole pair after logging.
            if (result.succeeded()) result = QvURLCoder::decode(decodedValue, value);
            if (result.failed()) {
                result.logError(u"Unexpected error in QvQueryString::update()");
                continue;
            }
            name = decodedName;
            value = decodedValue;
        }
        // A repeated name overwrites: for a=1&a=2 the value 2 stays.
        _pairs[name] = value;
    }
}

QvString QvQueryString::encode(bool encode) const
{
    QvString out;
    for (auto pair = _pairs.begin(); pair != _pairs.end(); ++pair) {
        QvString name = pair->first;
        QvString value = pair->second;
        if (encode) {
            QvResult result = QvURLCoder::encode(name, pair->first);
            if (result.succeeded()) result = QvURLCoder::encode(value, pair->second);
            if (result.failed()) result.logError(u"Unexpected error in QvQueryString::encode()");
        }
        // Tested after encoding, so only the encoded value's emptiness counts.
        if (value.getLength() == 0) continue;

        QvString text;
        // The joined text is secure when either part is.
        text.setSecure(name.isSecure() || value.isSecure());
        // Room for name, "=" and two spare characters; name ab and value 1 give a limit of 6 for
        // the 4-character text.
        const int32 limit = static_cast<int32>(name.getLength() + value.getLength() + 3);
        QvResult result = text.formatLimited(limit, u"%s=%s", name.getText(), value.getText());
        // The & follows every pair but the map's last, even when all the pairs after it are
        // skipped.
        if (result.succeeded() && std::next(pair) != _pairs.end()) result = text.append(u"&");
        if (result.succeeded()) result = out.append(text);
        if (result.failed()) result.logError(u"Unexpected error in QvQueryString::encode()");
    }
    return out;
}
