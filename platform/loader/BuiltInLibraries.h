#pragma once
// The stand-in libraries that the system folder holds from the start, with
// the entry points that the runtime's API tables resolve. Each entry point
// keeps the Windows function's name; its C++ type is declared beside its
// implementation (Kernel32StandIn.h, Advapi32StandIn.h).

#include "platform/loader/SystemLibraries.h"

#include <vector>

namespace platform::loader {

struct BuiltInLibrary
{
    std::string fileName;
    EntryPoints entries;
};

std::vector<BuiltInLibrary> builtInLibraries();

}  // namespace platform::loader
