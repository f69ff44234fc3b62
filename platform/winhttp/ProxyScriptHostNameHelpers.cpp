#include "platform/winhttp/ProxyScriptHostNameHelpers.h"

#include <duktape.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace platform::winhttp {

namespace {

// The scripted host-name helpers stay in the heap stash under this key, out of
// scripts' reach, for the arguments their native forms leave to them.
constexpr const char* kScriptedFormsKey = "scriptedHostHelpers";

// The argument at index when it is a text of ASCII characters only (no symbol):
// there bytes and characters are one, so a byte search answers as the
// scripted helper's String() and character search do.
std::optional<std::string_view> asciiText(duk_context* context, duk_idx_t index)
{
    if (!duk_is_string(context, index) || duk_is_symbol(context, index)) return std::nullopt;
    duk_size_t length = 0;
    const char* text = duk_get_lstring(context, index, &length);
    for (duk_size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return std::nullopt;
    }
    return std::string_view(text, length);
}

// Calls the scripted form of helper name with the native call's arguments and
// this, and answers what it answers (or throws what it throws).
duk_ret_t answerByScriptedForm(duk_context* context, const char* name)
{
    const duk_idx_t arguments = duk_get_top(context);
    duk_push_heap_stash(context);
    duk_get_prop_string(context, -1, kScriptedFormsKey);
    duk_get_prop_string(context, -1, name);
    duk_push_this(context);
    for (duk_idx_t i = 0; i < arguments; ++i) duk_dup(context, i);
    duk_call_method(context, arguments);
    return 1;
}

duk_ret_t isPlainHostName(duk_context* context)
{
    const std::optional<std::string_view> host = asciiText(context, 0);
    if (!host) return answerByScriptedForm(context, "isPlainHostName");
    duk_push_boolean(context, host->find('.') == std::string_view::npos);
    return 1;
}

duk_ret_t dnsDomainIs(duk_context* context)
{
    const std::optional<std::string_view> host = asciiText(context, 0);
    const std::optional<std::string_view> domain = asciiText(context, 1);
    if (!host || !domain) return answerByScriptedForm(context, "dnsDomainIs");
    duk_push_boolean(context, host->ends_with(*domain));
    return 1;
}

duk_ret_t localHostOrDomainIs(duk_context* context)
{
    const std::optional<std::string_view> host = asciiText(context, 0);
    const std::optional<std::string_view> hostdom = asciiText(context, 1);
    if (!host || !hostdom) return answerByScriptedForm(context, "localHostOrDomainIs");
    const bool plainPrefix = host->find('.') == std::string_view::npos && hostdom->size() > host->size() &&
                             hostdom->starts_with(*host) && (*hostdom)[host->size()] == '.';
    duk_push_boolean(context, *host == *hostdom || plainPrefix);
    return 1;
}

duk_ret_t dnsDomainLevels(duk_context* context)
{
    const std::optional<std::string_view> host = asciiText(context, 0);
    if (!host) return answerByScriptedForm(context, "dnsDomainLevels");
    duk_push_uint(context, static_cast<duk_uint_t>(std::count(host->begin(), host->end(), '.')));
    return 1;
}

struct NativeHostHelper
{
    const char* name;
    duk_c_function function;
    duk_idx_t arguments;
};

// The pure host-name helpers, called once per rule by scripts of many rules:
// native for ASCII texts, their scripted forms for everything else.
constexpr std::array<NativeHostHelper, 4> kNativeHostHelpers = {{
    {"isPlainHostName", isPlainHostName, 1},
    {"dnsDomainIs", dnsDomainIs, 2},
    {"localHostOrDomainIs", localHostOrDomainIs, 2},
    {"dnsDomainLevels", dnsDomainLevels, 1},
}};

}  // namespace

void installNativeHostNameHelpers(duk_context* context)
{
    duk_push_heap_stash(context);
    duk_push_bare_object(context);
    for (const NativeHostHelper& helper : kNativeHostHelpers) {
        duk_get_global_string(context, helper.name);
        duk_put_prop_string(context, -2, helper.name);
        duk_push_c_function(context, helper.function, helper.arguments);
        duk_put_global_string(context, helper.name);
    }
    duk_put_prop_string(context, -2, kScriptedFormsKey);
    duk_pop(context);
}

}  // namespace platform::winhttp
