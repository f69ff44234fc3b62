#pragma once
// The text scan of downloaded proxy scripts (no JavaScript is run). A body whose
// lower-cased text holds "[url]" or "[proxy]" is an INS file (the browser's
// setup file), any other body a PAC script.
//
// PAC: every occurrence of the words "proxy" (HTTP, score delta -20) and "socks"
// (SOCKS, -25), in any case and anywhere (comments and strings too), that is
// followed by white space names the proxy after it: the value starts after any
// " " and tab and ends before the first ";", " ", tab, CR, LF or quote.
//
// INS: the first "http_proxy_server" and "secure_proxy_server" keys (HTTP, delta
// 0) and "socks_proxy_server" (SOCKS, -5), in any case; the value starts after
// the key's " ", tab and "=" (never right at the key's end) and ends before the
// first " ", tab, CR or LF. "AutoConfigJSURL", else "AutoConfigURL", with the
// same value rule names the file to read next.
//
// Values keep their case and are read as UTF-8 "host:port" texts
// (JProxyUrlParser); values that are not are skipped.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

struct JScriptProxyFind
{
    JProxyEndpoint endpoint;
    int32 scoreDelta = 0;
    // The word or key prefix that named it ("proxy", "socks", "http", ...).
    const QvChar* source = u"";
};

// The text in ASCII lower case (other bytes unchanged).
std::string lowerCaseScriptText(std::string_view text);
// Whether the lower-cased body is an INS file.
bool isInsScriptText(std::string_view lowered);
// The PAC finds, "proxy" words first, each in text order.
std::vector<JScriptProxyFind> scanPacScriptText(std::string_view text);
// The INS finds in key order; redirectUrl gets the redirect value (empty: none).
std::vector<JScriptProxyFind> scanInsScriptText(std::string_view text, std::string& redirectUrl);

} // namespace sockets::jinet
