#pragma once
// A parsed URL or proxy text: scheme (lower case), host (an IPv6 literal without its
// brackets), port, path (without its leading "/" and the fragment) and fragment
// (without "#"). Every getter and builder answers an empty text while invalid.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jhttp {

class JHttpUrl
{
public:
    virtual ~JHttpUrl() = default;

    bool isValid() const { return _valid; }
    QvString getScheme() const { return _valid ? _scheme : QvString(); }
    QvString getHost() const { return _valid ? _host : QvString(); }
    uint16 getPort() const { return _valid ? _port : 0; }
    QvString getPath() const { return _valid ? _path : QvString(); }
    QvString getFragment() const { return _valid ? _fragment : QvString(); }

    // "scheme://" + hostPortText() + pathText().
    QvString toUrlText() const;
    // The host alone for http on 80 and https on 443, else "host:port".
    QvString hostPortText() const;
    // "/path" or "/path#fragment", with exactly one leading "/".
    QvString pathText() const;
    // A reference (a "Location") as a URL text for this URL's resource: one with
    // "://" as it is; "//host..." with this scheme; "/path" on this scheme, host and
    // port; any other path in place of this path's last segment; "." and ".."
    // segments removed. Empty while invalid.
    QvString resolveReference(const QvString& reference) const;

protected:
    QvString _scheme;
    QvString _path;
    QvString _fragment;
    QvString _host;
    uint16 _port = 0;
    bool _valid = false;
};

// Full URLs: "[scheme://]host[:port][/path[#fragment]]"; no scheme means "http".
// Ports 1 to 65535 in decimal digits.
class JHttpUrlParser : public JHttpUrl
{
public:
    explicit JHttpUrlParser(const QvString& text);
};

// Proxy texts "host:port", split at the last ":"; a bracketed host loses its brackets.
class JProxyUrlParser : public JHttpUrl
{
public:
    explicit JProxyUrlParser(const QvString& text);
};

} // namespace sockets::jhttp
