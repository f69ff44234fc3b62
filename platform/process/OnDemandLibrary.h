#pragma once
// A system library that the program maps when a feature first needs it, not
// at its start: a start that never uses the feature never maps the library,
// nor the libraries it pulls in, and spends no time relocating them.
//
// The library is named by its full path (a bare name would make dlopen search
// the library path) and stays loaded for the life of the process: what it made
// (credentials, lists) may outlive every user, and its own threads may still
// run. A library that cannot be loaded, or that lacks a symbol, is logged once
// through the diagnostic log with dlerror's reason; its users then fail as
// they do when the feature is unavailable.

#include <dlfcn.h>

#include <optional>
#include <string>

namespace platform::process {

class OnDemandLibrary
{
public:
    // Loads the library at path now (all its symbols bound at once).
    // feature names what is lost without it, for the log line
    // ("Kerberos authentication").
    OnDemandLibrary(const char* path, const char* feature);
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    bool loaded() const { return _handle != nullptr; }

    // Sets target to the symbol's address (a function, or a variable of type
    // T) and answers true; answers false, logged, when the library is not
    // loaded or has no such symbol.
    template <typename T>
    bool bind(T*& target, const char* name) const
    {
        target = reinterpret_cast<T*>(symbol(name));
        return target != nullptr;
    }

private:
    void* symbol(const char* name) const;

    std::string _path;
    std::string _feature;
    void* _handle = nullptr;
};

// The table of a library's calls (a struct of pointers) that bindAll fills,
// made on the first call for that table type (once per process, from any
// thread) from the library at path; nullptr when the library cannot be loaded
// or lacks one of them (logged once). One library per table type.
template <typename Table>
const Table* onDemandTable(const char* path, const char* feature, bool (*bindAll)(const OnDemandLibrary&, Table&))
{
    static const std::optional<Table> table = [&]() -> std::optional<Table> {
        static const OnDemandLibrary library(path, feature);
        Table bound;
        if (!bindAll(library, bound)) return std::nullopt;
        return bound;
    }();
    return table ? &*table : nullptr;
}

}  // namespace platform::process
