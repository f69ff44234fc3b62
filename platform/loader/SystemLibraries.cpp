#include "platform/loader/SystemLibraries.h"

#include "platform/loader/BuiltInLibraries.h"
#include "platform/paths/SystemFolder.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::loader {

// The object that a ModuleHandle points at; it is owned by LibraryTable and never removed.
class StandInLibrary
{
public:
    explicit StandInLibrary(std::string fileName) : _fileName(std::move(fileName)) {}

    const std::string& fileName() const { return _fileName; }
    // Guarded by the table's lock.
    std::map<std::string, EntryPoint, std::less<>> entries;

private:
    const std::string _fileName;
};

namespace {

std::string foldAscii(std::string_view text)
{
    std::string folded(text);
    for (char& character : folded) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return folded;
}

class LibraryTable
{
public:
    static LibraryTable& instance()
    {
        // Never destroyed: entry points may be looked up while the process exits.
        static LibraryTable* table = [] {
            auto* created = new LibraryTable;
            for (const auto& [name, entries] : builtInLibraries()) created->add(name, entries);
            return created;
        }();
        return *table;
    }

    void add(std::string_view fileName, const EntryPoints& entries)
    {
        std::lock_guard guard(_lock);
        auto& library = _libraries[foldAscii(fileName)];
        // A name registered again reuses the existing object, so handles already given out stay
        // valid and the first spelling of the file name is kept.
        if (!library) library = std::make_unique<StandInLibrary>(std::string(fileName));
        // Adds to the entries already present; an entry with the same name replaces the earlier
        // one.
        for (const auto& [name, entry] : entries) library->entries[name] = entry;
    }

    ModuleHandle find(std::string_view fileName)
    {
        std::lock_guard guard(_lock);
        const auto found = _libraries.find(foldAscii(fileName));
        return found == _libraries.end() ? nullptr : found->second.get();
    }

    EntryPoint entry(ModuleHandle module, std::string_view name)
    {
        // The lock is held because add may change this library's entries at the same time; the
        // module must be non-null and come from this table.
        std::lock_guard guard(_lock);
        const auto found = module->entries.find(name);
        return found == module->entries.end() ? nullptr : found->second;
    }

private:
    std::mutex _lock;
    std::map<std::string, std::unique_ptr<StandInLibrary>> _libraries;
};

}  // namespace

void registerLibrary(std::string_view fileName, const EntryPoints& entries)
{
    LibraryTable::instance().add(fileName, entries);
}

std::uint32_t loadLibrary(std::string_view path, ModuleHandle& module)
{
    module = nullptr;
    const std::size_t slash = path.rfind('/');
    const std::string_view fileName = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (slash != std::string_view::npos) {
        // Both sides end with "/" and are normalized lexically, so "<system>/x/../KERNEL32.DLL" is
        // accepted; any other folder is refused even if it holds the file.
        const std::filesystem::path folder = std::filesystem::path(path.substr(0, slash + 1)).lexically_normal();
        const std::filesystem::path system = (paths::systemFolder() / "").lexically_normal();
        if (folder != system) return kErrorModNotFound;
    }
    // A path ending in "/" has no file name.
    if (fileName.empty()) return kErrorModNotFound;
    module = LibraryTable::instance().find(fileName);
    return module != nullptr ? 0 : kErrorModNotFound;
}

EntryPoint getProcAddress(ModuleHandle module, std::string_view name)
{
    if (module == nullptr) return nullptr;
    return LibraryTable::instance().entry(module, name);
}

bool freeLibrary(ModuleHandle module)
{
    // Nothing is unloaded, because libraries live for the whole process; only a null handle fails.
    return module != nullptr;
}

std::string moduleFileName(ModuleHandle module)
{
    return module != nullptr ? module->fileName() : std::string();
}

std::filesystem::path windowsFolder()
{
    return paths::systemFolder().parent_path();
}

}  // namespace platform::loader
