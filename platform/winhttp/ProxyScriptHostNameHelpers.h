#pragma once
// Native forms of the pure host-name helpers of proxy scripts: isPlainHostName,
// dnsDomainIs, localHostOrDomainIs and dnsDomainLevels, which scripts of many
// rules call once per rule. They answer texts of ASCII characters themselves;
// any other argument (a text beyond ASCII, a number, an object, undefined...)
// goes to the helper's scripted form, kept in the heap stash out of scripts'
// reach, so that String()'s conversions, their side effects and their errors
// stay exactly those of the scripted helpers.

struct duk_hthread;

namespace platform::winhttp {

// Moves the scripted helpers (already installed as globals) to the heap stash
// and puts the native forms in their places, so the globals keep their order.
// Call inside a protected call.
void installNativeHostNameHelpers(duk_hthread* context);

}  // namespace platform::winhttp
