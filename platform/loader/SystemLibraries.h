#pragma once
// LoadLibraryExW, GetProcAddress and FreeLibrary over an in-process table of
// stand-in libraries. Each stand-in library has a file name (for example
// "KERNEL32.DLL") and named entry points; all of them "live" in the system
// folder (platform/paths/SystemFolder.h), so a library loads only by its full
// path in that folder, or by its bare name, which the Windows search order
// finds there too. Nothing is ever loaded from disk.
//
// The table starts with the built-in stand-ins (BuiltInLibraries.h); other
// parts and tests add theirs with registerLibrary. File names compare without
// regard to ASCII case, entry point names exactly, as on Windows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::loader {

// An entry point; cast it back to the function type that its name stands for
// with entryPointAs.
using EntryPoint = void (*)();

template <typename Function>
Function entryPointAs(EntryPoint entry)
{
    return reinterpret_cast<Function>(entry);
}

template <typename Function>
EntryPoint toEntryPoint(Function function)
{
    return reinterpret_cast<EntryPoint>(function);
}

using EntryPoints = std::vector<std::pair<std::string, EntryPoint>>;

class StandInLibrary;
// HMODULE: valid for the whole run.
using ModuleHandle = const StandInLibrary*;

inline constexpr std::uint32_t kErrorModNotFound = 126;   // ERROR_MOD_NOT_FOUND
inline constexpr std::uint32_t kErrorProcNotFound = 127;  // ERROR_PROC_NOT_FOUND

// Adds a library to the system folder, or entry points to the library of that
// name; an entry point of an existing name is replaced.
void registerLibrary(std::string_view fileName, const EntryPoints& entries);

// LoadLibraryExW/LoadLibraryW of a UTF-8 path: 0 and the module, or
// ERROR_MOD_NOT_FOUND (126) for a name that is not in the table or a path
// outside the system folder.
std::uint32_t loadLibrary(std::string_view path, ModuleHandle& module);

// GetProcAddress: the entry point, or null (ERROR_PROC_NOT_FOUND) when the
// module has no entry of that name or the module is null.
EntryPoint getProcAddress(ModuleHandle module, std::string_view name);

// FreeLibrary: stand-in libraries stay loaded for the whole run.
bool freeLibrary(ModuleHandle module);

// The file name that the module was registered with.
std::string moduleFileName(ModuleHandle module);

// GetSystemWindowsDirectoryW: the folder above the system folder, as the
// Windows folder is the one above System32. Without a trailing "/".
std::filesystem::path windowsFolder();

}  // namespace platform::loader
