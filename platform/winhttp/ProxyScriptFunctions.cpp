#include "platform/winhttp/ProxyScriptFunctions.h"

#include <duktape.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/winhttp/ProxyScriptEngine.h"
#include "platform/winhttp/ProxyScriptHostNameHelpers.h"
#include "platform/winhttp/SandboxBudget.h"

namespace platform::winhttp {

namespace {

// The helpers that need no host access, written in the script language itself.
// They live inside one function scope so that their own helpers stay private.
constexpr const char* kScriptedHelpers = R"js(
(function (global) {
    var days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
    var months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

    function ipv4Number(text) {
        var parts = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(text));
        if (!parts) return null;
        var value = 0;
        for (var i = 1; i <= 4; ++i) {
            var part = Number(parts[i]);
            if (part > 255) return null;
            value = value * 256 + part;
        }
        return value;
    }

    // The arguments without a trailing "GMT", and whether it was there.
    function splitGmt(args) {
        var list = Array.prototype.slice.call(args);
        var gmt = list.length > 0 && String(list[list.length - 1]).toUpperCase() === 'GMT';
        if (gmt) list.pop();
        return { list: list, gmt: gmt };
    }

    function clock(gmt) {
        var d = new Date();
        return gmt ? { weekday: d.getUTCDay(), day: d.getUTCDate(), month: d.getUTCMonth(), year: d.getUTCFullYear(),
                       seconds: d.getUTCHours() * 3600 + d.getUTCMinutes() * 60 + d.getUTCSeconds() }
                   : { weekday: d.getDay(), day: d.getDate(), month: d.getMonth(), year: d.getFullYear(),
                       seconds: d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() };
    }

    // Inclusive range that may wrap (a start after the end).
    function within(value, start, end) {
        return start <= end ? (value >= start && value <= end) : (value >= start || value <= end);
    }

    global.isPlainHostName = function (host) { return String(host).indexOf('.') < 0; };

    global.dnsDomainIs = function (host, domain) {
        host = String(host); domain = String(domain);
        return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
    };

    global.localHostOrDomainIs = function (host, hostdom) {
        host = String(host); hostdom = String(hostdom);
        return host === hostdom || (host.indexOf('.') < 0 && hostdom.indexOf(host + '.') === 0);
    };

    global.isResolvable = function (host) { return global.dnsResolve(host) !== null; };

    global.isInNet = function (host, pattern, mask) {
        var address = ipv4Number(host);
        if (address === null) {
            var resolved = global.dnsResolve(host);
            if (resolved === null) return false;
            address = ipv4Number(resolved);
        }
        var net = ipv4Number(pattern), bits = ipv4Number(mask);
        if (address === null || net === null || bits === null) return false;
        return ((address & bits) >>> 0) === ((net & bits) >>> 0);
    };

    global.dnsDomainLevels = function (host) { return String(host).split('.').length - 1; };

    global.weekdayRange = function () {
        var args = splitGmt(arguments);
        var first = days.indexOf(String(args.list[0]).toUpperCase());
        var last = args.list.length > 1 ? days.indexOf(String(args.list[1]).toUpperCase()) : first;
        if (first < 0 || last < 0) return false;
        return within(clock(args.gmt).weekday, first, last);
    };

    // Each argument is a day (1..31), a month name or a year (four digits); the
    // first half of the arguments is the start, the second half the end, and a
    // single date (one to three fields) must match exactly.
    global.dateRange = function () {
        var args = splitGmt(arguments);
        var fields = [];
        for (var i = 0; i < args.list.length; ++i) {
            var value = args.list[i];
            var month = months.indexOf(String(value).toUpperCase());
            if (month >= 0) fields.push({ kind: 'month', value: month });
            else if (typeof value === 'number' && value >= 1 && value <= 31) fields.push({ kind: 'day', value: value });
            else if (typeof value === 'number' && value > 31) fields.push({ kind: 'year', value: value });
            else return false;
        }
        if (fields.length === 0 || fields.length > 6) return false;
        var now = clock(args.gmt);
        function key(part) {
            var k = { year: 0, month: 0, day: 0 }, nowKey = { year: 0, month: 0, day: 0 };
            for (var j = 0; j < part.length; ++j) {
                k[part[j].kind] = part[j].value;
                nowKey[part[j].kind] = now[part[j].kind];
            }
            return { start: k.year * 10000 + k.month * 100 + k.day, now: nowKey.year * 10000 + nowKey.month * 100 + nowKey.day };
        }
        var half = fields.length % 2 === 0 ? fields.length / 2 : fields.length;
        var start = key(fields.slice(0, half));
        if (half === fields.length) return start.now === start.start;
        var end = key(fields.slice(half));
        return within(start.now, start.start, end.start);
    };

    // timeRange(hour), (hour1, hour2), (h1, m1, h2, m2), (h1, m1, s1, h2, m2, s2).
    global.timeRange = function () {
        var args = splitGmt(arguments);
        var n = args.list.length;
        for (var i = 0; i < n; ++i) if (typeof args.list[i] !== 'number') return false;
        var now = clock(args.gmt).seconds;
        var a = args.list;
        if (n === 1) return Math.floor(now / 3600) === a[0];
        if (n === 2) return within(Math.floor(now / 3600), a[0], a[1]);
        if (n === 4) return within(Math.floor(now / 60), a[0] * 60 + a[1], a[2] * 60 + a[3]);
        if (n === 6) return within(now, a[0] * 3600 + a[1] * 60 + a[2], a[3] * 3600 + a[4] * 60 + a[5]);
        return false;
    };
})(this);
)js";

// dnsResolve(host): the host's first IPv4 address as text, or null.
duk_ret_t dnsResolve(duk_context* context)
{
    SandboxHeapData& heap = sandboxHeapDataOf(context);
    if (heap.budget.outOfTime()) return duk_error(context, DUK_ERR_RANGE_ERROR, "time limit exceeded");
    const std::string host = duk_safe_to_string(context, 0);
    const std::optional<std::string> address = host.empty() ? std::nullopt : heap.machine->resolveIpv4(host);
    if (address) {
        duk_push_lstring(context, address->data(), address->size());
    } else {
        duk_push_null(context);
    }
    return 1;
}

duk_ret_t myIpAddress(duk_context* context)
{
    SandboxHeapData& heap = sandboxHeapDataOf(context);
    if (heap.budget.outOfTime()) return duk_error(context, DUK_ERR_RANGE_ERROR, "time limit exceeded");
    const std::string address = heap.machine->myIpAddress();
    duk_push_lstring(context, address.data(), address.size());
    return 1;
}

duk_ret_t shExpMatch(duk_context* context)
{
    duk_size_t textLength = 0;
    duk_size_t patternLength = 0;
    const char* text = duk_safe_to_lstring(context, 0, &textLength);
    const char* pattern = duk_safe_to_lstring(context, 1, &patternLength);
    duk_push_boolean(context, shellPatternMatch({text, textLength}, {pattern, patternLength}));
    return 1;
}

// Whether piece ("?" matching any one character) matches text at position;
// the caller makes sure it fits.
bool matchesAt(std::string_view text, std::size_t position, std::string_view piece)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '?' && piece[i] != text[position + i]) return false;
    }
    return true;
}

// The longest piece with "?" that findPiece searches for: one machine word of
// match states. Longer ones are refused (found nowhere).
constexpr std::size_t kMaxWildPieceLength = 64;

// The leftmost place at or after from where piece matches inside text, or npos.
// Linear in the text searched: memmem (two-way search) for a plain piece, a
// shift-and scan over one word of states for a piece with "?".
std::size_t findPiece(std::string_view text, std::size_t from, std::string_view piece)
{
    if (from > text.size() || piece.size() > text.size() - from) return std::string_view::npos;
    if (piece.find('?') == std::string_view::npos) {
        const void* found = ::memmem(text.data() + from, text.size() - from, piece.data(), piece.size());
        return found == nullptr ? std::string_view::npos : static_cast<const char*>(found) - text.data();
    }
    if (piece.size() > kMaxWildPieceLength) return std::string_view::npos;
    std::array<std::uint64_t, 256> accepts{};
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (piece[i] == '?') {
            for (std::uint64_t& mask : accepts) mask |= bit;
        } else {
            accepts[static_cast<unsigned char>(piece[i])] |= bit;
        }
    }
    const std::uint64_t done = std::uint64_t{1} << (piece.size() - 1);
    std::uint64_t states = 0;
    for (std::size_t t = from; t < text.size(); ++t) {
        states = ((states << 1) | 1u) & accepts[static_cast<unsigned char>(text[t])];
        if ((states & done) != 0) return t + 1 - piece.size();
    }
    return std::string_view::npos;
}

void putGlobalFunction(duk_context* context, const char* name, duk_c_function function, duk_idx_t arguments)
{
    duk_push_c_function(context, function, arguments);
    duk_put_global_string(context, name);
}

}  // namespace

bool shellPatternMatch(std::string_view text, std::string_view pattern)
{
    // Between stars the pattern is a list of pieces; taking each middle piece
    // at its leftmost place leaves the most text for the rest, so one pass
    // decides. The first piece is anchored at the start, the last at the end.
    const std::size_t firstStar = pattern.find('*');
    if (firstStar == std::string_view::npos) return text.size() == pattern.size() && matchesAt(text, 0, pattern);
    const std::size_t lastStar = pattern.rfind('*');
    const std::string_view head = pattern.substr(0, firstStar);
    const std::string_view tail = pattern.substr(lastStar + 1);
    if (head.size() + tail.size() > text.size() || !matchesAt(text, 0, head) ||
        !matchesAt(text, text.size() - tail.size(), tail)) {
        return false;
    }
    std::size_t position = head.size();
    const std::size_t end = text.size() - tail.size();
    std::size_t pieceStart = firstStar + 1;
    while (pieceStart < lastStar) {
        const std::size_t pieceEnd = pattern.find('*', pieceStart);
        const std::string_view piece = pattern.substr(pieceStart, pieceEnd - pieceStart);
        pieceStart = pieceEnd + 1;
        if (piece.empty()) continue;
        const std::size_t found = findPiece(text.substr(0, end), position, piece);
        if (found == std::string_view::npos) return false;
        position = found + piece.size();
    }
    return true;
}

void installProxyScriptFunctions(duk_context* context)
{
    putGlobalFunction(context, "dnsResolve", dnsResolve, 1);
    putGlobalFunction(context, "myIpAddress", myIpAddress, 0);
    putGlobalFunction(context, "shExpMatch", shExpMatch, 2);
    duk_eval_string_noresult(context, kScriptedHelpers);
    installNativeHostNameHelpers(context);
}

}  // namespace platform::winhttp
