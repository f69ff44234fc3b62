/*
 * Loads a library from a folder path plus name through the platform loader and hands out entry
 * points by name. The constructor picks a folder from its mode and calls initialize, which calls
 * the static loadLibrary once or twice. getProcAddress clears the usable flag on the first failed
 * lookup, so later lookups return null without asking the loader. A process-wide depth counter
 * keeps nested initialize calls from logging the same failure twice.
 */
#include "runtime/Code/QvLoadLibrary.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/paths/SystemFolder.h"
#include "platform/process/ProcessEntry.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {

// Nesting depth of initialize: only the outermost call logs.
std::atomic<int32> gInitializeDepth{0};

// Counts one level of initialize for the object's lifetime, so the decrement happens on every
// return path.
class InitializeDepth
{
public:
    InitializeDepth() { ++gInitializeDepth; }
    ~InitializeDepth() { --gInitializeDepth; }
    InitializeDepth(const InitializeDepth&) = delete;
    InitializeDepth& operator=(const InitializeDepth&) = delete;
    bool isOutermost() const { return gInitializeDepth.load() == 1; }
};

std::string folderOf(int32 folderSelector)
{
    switch (folderSelector) {
    case QvLoadLibrary::kWindowsFolder: return platform::loader::windowsFolder().string();
    case QvLoadLibrary::kSystemFolder: return platform::paths::systemFolder().string();
    case QvLoadLibrary::kModuleFolder: {
        // Our code is linked into the executable: it is the running module.
        const std::string executable = platform::process::currentExecutablePath();
        // Keeps everything up to and including the last slash; with no slash, rfind gives npos,
        // npos + 1 wraps to 0 and the folder is empty.
        return executable.substr(0, executable.rfind('/') + 1);
    }
    // Selector 0 and unknown selectors give an empty folder, so loadLibrary uses the name
    // unchanged.
    default: return {};
    }
}

// A full path here is an absolute POSIX path.
bool isExistingFullPath(const QvChar* name)
{
    // A name not starting with a slash, a missing file or a directory is refused before any load;
    // filesystem errors also give false.
    if (name == nullptr || name[0] != u'/') return false;
    std::error_code error;
    return std::filesystem::is_regular_file(QvNativeText::toUTF8(name), error);
}

} // namespace

QvLoadLibrary::QvLoadLibrary(const QvChar* name, int32 mode)
{
    switch (mode) {
    case 0: initialize(name, false, kSystemFolder); break;
    case 1: initialize(name, false, kWindowsFolder); break;
    default:
        // When the full-path test fails, initialize is never called, so nothing is logged and the
        // object stays unusable.
        if (isExistingFullPath(name)) initialize(name, false, 0);
        break;
    }
}

QvLoadLibrary::~QvLoadLibrary()
{
    if (_module != nullptr) platform::loader::freeLibrary(_module);
}

QvResult QvLoadLibrary::initialize(const QvChar* name, bool fromOwnFolder, int32 folderSelector)
{
    InitializeDepth depth;
    // A second call on a loaded object is refused before the stored name is overwritten.
    if (_module != nullptr || _usable) {
        return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    }
    _moduleName = name;

    QvResult result;
    ModuleHandle module = nullptr;
    if (fromOwnFolder) {
        result = loadLibrary(name, kModuleFolder, module);
        // The system folder is tried only when the own-folder load gave no module, and its result
        // replaces the first one.
        if (module == nullptr) result = loadLibrary(name, kSystemFolder, module);
    } else {
        result = loadLibrary(name, folderSelector, module);
    }

    if (result.failed()) {
        // A failure seen inside a nested initialize is logged once, by the outermost call.
        if (depth.isOutermost()) {
            if (result.getCode() == QvError::eNotFound) {
                result.logDebug(u"%s failed", u"QvLoadLibrary::initialize()");
            } else {
                result.logWarning(u"%s failed", u"QvLoadLibrary::initialize()");
            }
        }
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    _module = module;
    _usable = true;
    return QvResult(QvError::eNoError);
}

QvLoadLibrary::EntryPoint QvLoadLibrary::getProcAddress(const char* functionName)
{
    if (!_usable) return nullptr;
    const EntryPoint entry =
        functionName != nullptr ? platform::loader::getProcAddress(_module, functionName) : nullptr;
    if (entry == nullptr) {
        const QvString function = QvNativeText::fromUTF8(functionName != nullptr ? functionName : "");
        QvDebug::logMessage(0, nullptr, nullptr, u"%s:GetProcAddress(%s) returned NULL", _moduleName.getText(),
                            function.getText());
    }
    // A failed lookup, a null name included, makes every later call return null at once.
    _usable = entry != nullptr;
    return entry;
}

QvResult QvLoadLibrary::loadLibrary(const QvChar* name, int32 folderSelector, ModuleHandle& module)
{
    module = nullptr;
    if (name == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    std::string path = folderOf(folderSelector);
    // Adds the separator only when the folder lacks one: "/usr/lib" and "x.so" give
    // "/usr/lib/x.so"; an empty folder leaves just the name.
    if (!path.empty() && path.back() != '/') path += '/';
    path += QvNativeText::toUTF8(name);

    const uint32 error = platform::loader::loadLibrary(path, module);
    if (error != 0) {
        QvResult result = QvResult::fromWin32Error(u"LoadLibrary", static_cast<int32>(error));
        // Every loader error becomes eNotFound while keeping the LoadLibrary text, so initialize
        // logs it at the debug level.
        result.setCode(QvError::eNotFound);
        return result;
    }
    return QvResult(QvError::eNoError);
}
