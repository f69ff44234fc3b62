/*
 * Holds one script text, memory cap and bytecode. find matches only when all three agree and the
 * bytecode is non-empty, and keep replaces them.
 */
#include "platform/winhttp/ProxyScriptCompileCache.h"

#include <new>

namespace platform::winhttp {

const std::string* ProxyScriptCompileCache::find(std::string_view script, std::size_t memoryCap) const
{
    if (_bytecode.empty() || memoryCap != _memoryCap || script != _script) return nullptr;
    return &_bytecode;
}

void ProxyScriptCompileCache::keep(std::string_view script, std::size_t memoryCap, std::string_view bytecode)
{
    // Cleared first, so an over-long script or a failed copy makes find answer nullptr rather than
    // give the old bytecode.
    _bytecode.clear();
    if (script.size() > kMaxScriptBytes) return;
    try {
        _script.assign(script);
        _bytecode.assign(bytecode);
        _memoryCap = memoryCap;
    } catch (const std::bad_alloc&) {
        // Called from inside the engine, which no exception may cross: keep nothing.
        _bytecode.clear();
    }
}

}  // namespace platform::winhttp
