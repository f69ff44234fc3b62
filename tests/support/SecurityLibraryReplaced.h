#pragma once
// While it lives, both security libraries ("SECUR32.DLL", "SECURITY.DLL") answer
// InitSecurityInterfaceW with the given function (null: no such export, as on a system
// without the security-package interface); the process's binding is made again on both
// sides, so helpers made inside see the replacement and those made after see the
// stand-in again.

#include "platform/loader/SystemLibraries.h"
#include "platform/sspi/SecurityInterface.h"
#include "runtime/Code/CSecur32_Dll.h"

namespace qvtest {

class SecurityLibraryReplaced
{
public:
    explicit SecurityLibraryReplaced(platform::sspi::InitSecurityInterfaceWFunction init) { install(init); }
    ~SecurityLibraryReplaced() { install(&platform::sspi::initSecurityInterface); }
    SecurityLibraryReplaced(const SecurityLibraryReplaced&) = delete;
    SecurityLibraryReplaced& operator=(const SecurityLibraryReplaced&) = delete;

private:
    static void install(platform::sspi::InitSecurityInterfaceWFunction init)
    {
        for (const char* library : {"SECUR32.DLL", "SECURITY.DLL"}) {
            platform::loader::registerLibrary(library,
                                              {{"InitSecurityInterfaceW", platform::loader::toEntryPoint(init)}});
        }
        CSecur32_Dll::destroy();
    }
};

} // namespace qvtest
