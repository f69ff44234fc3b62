/*
 * Holds the host-free helper source as one raw string literal, for the installer to run in the
 * engine heap. The text is a single function expression called at once with the top-level this, so
 * each helper becomes a property of that object while days, months, ipv4Number, splitGmt, clock
 * and within stay local to the closure. The time helpers share one path: splitGmt strips a
 * trailing GMT argument, clock reads one Date in UTC or local time, and within tests an inclusive
 * range that wraps when its start is after its end.
 */
#pragma once
// The proxy-script helpers that need no host access, written in the script
// language itself (ProxyScriptFunctions.h installs them). They live inside one
// function scope so that their own helpers stay private; dnsResolve is the
// global the host side installs.

namespace platform::winhttp {

inline constexpr const char* kScriptedProxyHelpers = R"js(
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

}  // namespace platform::winhttp
