/*
 * Loads a library by absolute path in the constructor and looks up symbols on request, logging
 * each failure at level 3 with dlerror's reason.
 */
#include "platform/process/OnDemandLibrary.h"

#include "platform/diagnostics/DiagnosticLog.h"

namespace platform::process {

namespace {

constexpr int kErrorLevel = 3;

void logUnavailable(const std::string& feature, const char* reason)
{
    diagnostics::logDiagnostic(kErrorLevel,
                               feature + " is unavailable: " + (reason != nullptr ? reason : "unknown reason"));
}

}  // namespace

OnDemandLibrary::OnDemandLibrary(const char* path, const char* feature) : _path(path), _feature(feature)
{
    // Never closed: see the header.
    if (!_path.starts_with('/')) {
        logUnavailable(_feature, ("not a full path: " + _path).c_str());
        return;
    }
    _handle = ::dlopen(_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (_handle == nullptr) logUnavailable(_feature, ::dlerror());
}

void* OnDemandLibrary::symbol(const char* name) const
{
    if (_handle == nullptr) return nullptr;
    ::dlerror();
    void* address = ::dlsym(_handle, name);
    if (address == nullptr) logUnavailable(_feature, ::dlerror());
    return address;
}

}  // namespace platform::process
