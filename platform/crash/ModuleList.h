#pragma once
// The modules (executable and shared objects) loaded in this process, for the
// crash report's module list and its "in <module>" part. Read from the dynamic
// loader (dl_iterate_phdr), whose lock is recursive and which allocates nothing,
// so these calls work inside a signal handler; they copy what they report into the
// caller's buffers, so nothing points into a module that may be unloaded later.

#include <cstddef>
#include <cstdint>

namespace platform::crash {

// Longest path kept for a module, terminator included; longer paths are cut.
inline constexpr size_t kModulePathCapacity = 1024;

struct ModuleInfo
{
    uintptr_t base = 0; // start of the first loaded segment (page aligned)
    size_t size = 0;    // from base to the end of the last loaded segment (page aligned)
    char path[kModulePathCapacity] = {}; // full path; the executable's from /proc/self/exe
};

// Fills up to capacity entries, in the loader's order (the executable first), and
// answers how many modules are loaded, which may exceed capacity. Entries without
// a file (the kernel's vDSO) carry the loader's name for them.
size_t listModules(ModuleInfo* modules, size_t capacity);

// Calls visitor for each module, in the loader's order, until it answers false.
// The visitor runs under the loader's lock: it must not load or unload modules,
// nor wait for a thread that might.
using ModuleVisitor = bool (*)(const ModuleInfo& module, void* context);
void visitModules(ModuleVisitor visitor, void* context);

// The module whose loaded segments contain address; false when none does.
bool findModule(uintptr_t address, ModuleInfo& module);

// The full path of the executable (/proc/self/exe), terminated; empty when it
// cannot be read. Read once and then kept.
const char* executablePath();

// The nearest exported symbol at or below address (dladdr): only symbols of the
// dynamic symbol table are known. False when none is found.
inline constexpr size_t kSymbolNameCapacity = 256;
struct SymbolInfo
{
    uintptr_t address = 0; // the symbol's start
    char name[kSymbolNameCapacity] = {};
};
bool findSymbol(uintptr_t address, SymbolInfo& symbol);

} // namespace platform::crash
