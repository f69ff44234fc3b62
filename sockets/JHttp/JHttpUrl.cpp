/*
 * Parses URL and proxy texts into the fields of JHttpUrl and builds texts back from those fields.
 * JHttpUrlParser walks the text left to right: scheme, host (bracketed or plain), optional port,
 * then path and fragment. It sets _valid only at the end, so any early return leaves the object
 * invalid. JProxyUrlParser splits at the last colon instead. resolveReference combines a reference
 * with this URL's scheme, host, port and path, then applies the dot segments.
 */
#include "sockets/JHttp/JHttpUrl.h"

#include <vector>

#include "sockets/JHttp/JHttpUtil.h"

namespace sockets::jhttp {

namespace {

constexpr const QvChar* kProxyTextBlanks = u" \n\r\t";

// The path with its "." and ".." segments applied; what follows "?" or "#" unchanged.
QvString withoutDotSegments(const QvString& path)
{
    // The dot rules apply only to the part before the first "?" or "#".
    int32 tailStart = path.findFirstOf(u"?#");
    if (tailStart < 0) tailStart = static_cast<int32>(path.getLength());
    std::vector<QvString> segments;
    // Starts at 1, so the path must begin with "/", which resolveReference always ensures.
    int32 position = 1;  // past the leading "/"
    bool endsInDirectory = false;
    // The "<=" lets the last segment, which ends at tailStart, be taken: "/a/" gives the segments
    // "a" and "".
    while (position <= tailStart) {
        int32 end = path.find(u"/", position);
        if (end < 0 || end > tailStart) end = tailStart;
        const QvString segment = path.substr(position, end - position);
        // This records whether the last segment was a dot segment, so "/a/b/.." ends as "/a/" and
        // not "/a".
        endsInDirectory = segment == u"." || segment == u"..";
        if (segment == u"..") {
            // A ".." at the root is dropped, so "/../x" gives "/x".
            if (!segments.empty()) segments.pop_back();
        } else if (segment != u".") {
            segments.push_back(segment);
        }
        position = end + 1;
    }
    QvString resolved;
    for (const QvString& segment : segments) resolved += QvString(u"/") + segment;
    // An empty result becomes the root "/".
    if (endsInDirectory || resolved.getLength() == 0) resolved += u"/";
    return resolved + path.substr(tailStart);
}

} // namespace

QvString JHttpUrl::resolveReference(const QvString& reference) const
{
    if (!_valid) return QvString();
    // A "://" anywhere in the reference makes it count as absolute.
    if (reference.find(u"://") >= 0) return reference;
    if (reference.startsWith(u"//") == QvStatus::eYes) return _scheme + u":" + reference;
    QvString path = reference;
    if (path.startsWith(u"/") != QvStatus::eYes) {
        // Relative: in place of the last segment of this path (its query left out).
        QvString base = QvString(u"/") + _path;
        const int32 query = base.find(u"?");
        if (query >= 0) base = base.left(query);
        // Keeps the base up to and including its last "/": the path "dir/page" with "img" gives
        // "/dir/img".
        path = base.left(base.findLast(u"/") + 1) + reference;
    }
    // An IPv6 literal keeps its brackets here, so that the text parses back.
    const QvString host = _host.find(u":") >= 0 ? QvString(u"[") + _host + u"]" : _host;
    return _scheme + u"://" + host + u":" + QvString(static_cast<uint32>(_port)) + withoutDotSegments(path);
}

QvString JHttpUrl::toUrlText() const
{
    if (!_valid) return QvString();
    return _scheme + u"://" + hostPortText() + pathText();
}

QvString JHttpUrl::hostPortText() const
{
    if (!_valid) return QvString();
    // Default ports are left out, so host "h" with port 80 on http prints as "h".
    if ((_scheme == u"http" && _port == 80) || (_scheme == u"https" && _port == 443)) return _host;
    return _host + u":" + QvString(static_cast<uint32>(_port));
}

QvString JHttpUrl::pathText() const
{
    if (!_valid) return QvString();
    // Leading slashes are skipped so the result starts with exactly one; an empty path gives "/".
    const int32 start = _path.findFirstNotOf(u"/");
    QvString text(u"/");
    if (start >= 0) text += _path.substr(start);
    if (_fragment.getLength() != 0) text += QvString(u"#") + _fragment;
    return text;
}

JHttpUrlParser::JHttpUrlParser(const QvString& text)
{
    // The port is 80 for every scheme except https; an explicit port overrides it.
    _port = 80;
    const int32 length = static_cast<int32>(text.getLength());
    int32 position = 0;
    const int32 schemeEnd = text.find(u"://");
    if (schemeEnd >= 0) {
        _scheme = text.left(schemeEnd);
        _scheme.toLower();
        position = schemeEnd + 3;
    } else {
        _scheme = u"http";
    }
    if (_scheme == u"https") _port = 443;

    // An unclosed bracket takes the rest of the text as the host.
    if (position < length && text[position] == u'[') {
        const int32 close = text.find(u"]", position + 1);
        if (close < 0) {
            _host = text.substr(position + 1);
            position = length;
        } else {
            _host = text.substr(position + 1, close - position - 1);
            position = close + 1;
            // After "]" only ":" or "/" may follow; anything else leaves the URL invalid.
            if (position < length && text[position] != u':' && text[position] != u'/') return;
        }
    } else {
        // A plain host ends at the first ":" or "/", so it cannot hold a colon.
        int32 hostEnd = text.findFirstOf(u":/", position);
        if (hostEnd < 0) hostEnd = length;
        _host = text.substr(position, hostEnd - position);
        position = hostEnd;
    }
    _host.toLower();

    if (position < length && text[position] == u':') {
        int32 portEnd = text.find(u"/", position + 1);
        if (portEnd < 0) portEnd = length;
        // A bad or empty port returns before _valid is set.
        if (!JHttpUtil::parsePort(text.substr(position + 1, portEnd - position - 1), _port)) return;
        position = portEnd;
    }
    if (position < length && text[position] == u'/') {
        // The leading "/" is dropped from the path, while a "?" and its query stay part of it.
        const QvString rest = text.substr(position + 1);
        const int32 hash = rest.find(u"#");
        if (hash >= 0) {
            _path = rest.left(hash);
            _fragment = rest.substr(hash + 1);
        } else {
            _path = rest;
        }
    }
    _valid = true;
}

JProxyUrlParser::JProxyUrlParser(const QvString& text)
{
    // Splitting at the last colon means "[::1]:8080" gives "[::1]" before its brackets are
    // removed, and "::1:8080" gives "::1".
    const int32 colon = text.findLast(u":");
    if (colon < 0) return;
    _host = text.left(colon);
    _host.trim(kProxyTextBlanks);
    if (_host.startsWith(u"[") == QvStatus::eYes && _host.endsWith(u"]") == QvStatus::eYes) {
        _host = _host.substr(1, static_cast<int32>(_host.getLength()) - 2);
        _host.trim(kProxyTextBlanks);
    }
    // An empty host after trimming leaves the text invalid.
    if (_host.getLength() == 0) return;
    QvString portText = text.substr(colon + 1);
    portText.trim(kProxyTextBlanks);
    // The host stays set even when the port does not parse and the text is invalid.
    _valid = JHttpUtil::parsePort(portText, _port);
}

} // namespace sockets::jhttp
