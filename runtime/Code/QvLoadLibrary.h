#pragma once
// Binds a Windows library at run time, from the system folder only, and looks
// up its functions. The API tables (QvApiTables.h) derive from it: each
// constructor loads one library and resolves a fixed list of functions in
// order; the first lookup that fails makes the object unusable, so every
// function resolved after it stays null (a table is all-or-nothing from its
// first missing function on). Users test isUsable() and the pointer.
//
// Libraries are the stand-ins of platform/loader (SystemLibraries.h).

#include "platform/loader/SystemLibraries.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvLoadLibrary
{
public:
    using ModuleHandle = platform::loader::ModuleHandle;
    using EntryPoint = platform::loader::EntryPoint;

    // Folder selectors of initialize and loadLibrary.
    static constexpr int32 kWindowsFolder = 1;
    static constexpr int32 kSystemFolder = 2;
    static constexpr int32 kModuleFolder = 3;

    // Mode 0 loads the library from the system folder, mode 1 from the Windows
    // folder; any other mode loads the name as it is, and only when it is a full
    // path of a file that exists. A failure leaves the object unusable (logged
    // by initialize).
    explicit QvLoadLibrary(const QvChar* name, int32 mode = 0);
    virtual ~QvLoadLibrary();
    QvLoadLibrary(const QvLoadLibrary&) = delete;
    QvLoadLibrary& operator=(const QvLoadLibrary&) = delete;

    // Loads the library from the folder that the selector names (with the flag:
    // from the running module's folder, else the system folder) and makes the
    // object usable.
    // ePreconditionFailed when it already holds a module or is usable; the load's
    // failure otherwise. The outermost of nested calls logs a failure: eNotFound
    // at level 0, others at level 2.
    QvResult initialize(const QvChar* name, bool fromOwnFolder, int32 folderSelector);

    // The function's entry point, or null; null at once when the object is not
    // usable. Afterwards the object is usable only if this lookup succeeded.
    EntryPoint getProcAddress(const char* functionName);

    // Loads a library from a folder: 1 the Windows folder, 2 the system folder,
    // 3 the running module's folder, anything else the name as it is. A library
    // that cannot be loaded gives eNotFound with the "LoadLibrary" Win32 text.
    static QvResult loadLibrary(const QvChar* name, int32 folderSelector, ModuleHandle& module);

    bool isUsable() const { return _usable; }
    ModuleHandle getModule() const { return _module; }
    const QvString& getModuleName() const { return _moduleName; }

protected:
    // Resolves one function of a table into its typed field.
    template <typename Function>
    void resolve(Function& field, const char* functionName)
    {
        field = platform::loader::entryPointAs<Function>(getProcAddress(functionName));
    }

private:
    QvString _moduleName;
    bool _usable = false;
    ModuleHandle _module = nullptr;
};
