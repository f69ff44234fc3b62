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
#include "platform/winhttp/ProxyScriptHelperScript.h"
#include "platform/winhttp/ProxyScriptHostNameHelpers.h"
#include "platform/winhttp/SandboxBudget.h"

namespace platform::winhttp {

namespace {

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
    duk_eval_string_noresult(context, kScriptedProxyHelpers);
    installNativeHostNameHelpers(context);
}

}  // namespace platform::winhttp
