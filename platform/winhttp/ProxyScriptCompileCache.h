#pragma once
// The bytecode of the last proxy script an engine compiled, kept by whoever
// runs evaluation after evaluation (the sandbox worker). A worker is asked for
// the same script again and again, once per URL; loading its bytecode into the
// fresh heap of each evaluation spares compiling it again.
//
// The bytecode is made by the engine's own compiler in this process from the
// script's text, before any of the script runs, so it carries nothing of a
// run from one evaluation to the next; it is used only for the exact text and
// memory cap it was compiled under, and never comes from outside the process.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::winhttp {

class ProxyScriptCompileCache
{
public:
    // Longer scripts are compiled on every evaluation, which bounds what a
    // worker keeps between evaluations.
    static constexpr std::size_t kMaxScriptBytes = 4u * 1024u * 1024u;

    // The bytecode of script compiled under memoryCap; nullptr when not kept.
    const std::string* find(std::string_view script, std::size_t memoryCap) const;
    // Keeps bytecode as script's (dropping the one kept before), unless the
    // script is longer than kMaxScriptBytes.
    void keep(std::string_view script, std::size_t memoryCap, std::string_view bytecode);

private:
    std::string _script;
    std::size_t _memoryCap = 0;
    std::string _bytecode;
};

}  // namespace platform::winhttp
