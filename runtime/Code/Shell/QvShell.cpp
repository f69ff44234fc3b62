/*
 * Resolves a special-folder id to a filesystem path, and creates GUIDs. findFolderPath tries three
 * shell queries in turn, each gated by the shell version held in _version and by a buffer of at
 * least kMaxPath. It then falls back to the path Explorer stores in the registry, found through
 * the kRegistryFolders table. isFolderSupported decides from the version whether the shell queries
 * run at all; the registry fallback runs regardless. Every successful path is copied with its
 * terminator into the caller's buffer, whose size counts characters.
 */
#include "runtime/Code/Shell/QvShell.h"

#include <cstring>
#include <string>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "platform/shell/ShellErrors.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace registry = platform::registry;
namespace shell = platform::shell;

namespace {

constexpr int32 kHResultFalse = 1;                 // S_FALSE
constexpr int32 kRpcUuidLocalOnly = 1824;          // RPC_S_UUID_LOCAL_ONLY
constexpr int32 kErrorMoreData = 234;              // ERROR_MORE_DATA
constexpr int32 kErrorDatatypeMismatch = 1629;     // ERROR_DATATYPE_MISMATCH

constexpr const char16_t* kShellFoldersKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char16_t* kCurrentVersionKey = u"Software\\Microsoft\\Windows\\CurrentVersion";

// One fallback row: the folder id, the registry root and key, and the value holding the path.
struct RegistryFolder
{
    int32 csidl;
    registry::PredefinedKey root;
    const char16_t* key;
    const char16_t* value;
};

constexpr registry::PredefinedKey kUser = registry::PredefinedKey::CurrentUser;
constexpr registry::PredefinedKey kMachine = registry::PredefinedKey::LocalMachine;

// Where Explorer keeps the folders that the shell could not answer.
constexpr RegistryFolder kRegistryFolders[] = {
    {2, kUser, kShellFoldersKey, u"Programs"},
    {5, kUser, kShellFoldersKey, u"Personal"},
    {6, kUser, kShellFoldersKey, u"Favorites"},
    {7, kUser, kShellFoldersKey, u"Start Up"},
    {8, kUser, kShellFoldersKey, u"Recent"},
    {9, kUser, kShellFoldersKey, u"SendTo"},
    {11, kUser, kShellFoldersKey, u"Start Menu"},
    {13, kUser, kShellFoldersKey, u"My Music"},
    {14, kUser, kShellFoldersKey, u"My Video"},
    {16, kUser, kShellFoldersKey, u"Desktop"},
    {19, kUser, kShellFoldersKey, u"NetHood"},
    {20, kUser, kShellFoldersKey, u"Fonts"},
    {21, kUser, kShellFoldersKey, u"Templates"},
    {26, kUser, kShellFoldersKey, u"AppData"},
    {27, kUser, kShellFoldersKey, u"PrintHood"},
    {28, kUser, kShellFoldersKey, u"Local AppData"},
    {32, kUser, kShellFoldersKey, u"Cache"},
    {33, kUser, kShellFoldersKey, u"Cookies"},
    {34, kUser, kShellFoldersKey, u"History"},
    {38, kMachine, kCurrentVersionKey, u"ProgramFilesDir"},
    {39, kUser, kShellFoldersKey, u"My Pictures"},
    {48, kUser, kShellFoldersKey, u"Administrative Tools"},
    {58, kMachine, kShellFoldersKey, u"OEM Links"},
    {59, kUser, kShellFoldersKey, u"CD Burning"},
};

// Drops the bits in kFlagMask so a flagged id matches its table row and version checks.
int32 idOf(int32 csidl)
{
    return csidl & ~QvShell::kFlagMask;
}

bool isOneOf(int32 id, std::initializer_list<int32> ids)
{
    for (int32 listed : ids) {
        if (listed == id) return true;
    }
    return false;
}

// Copies a path the shell answered, with its terminator.
QvResult copyPath(const std::u16string& path, QvChar* buffer, uint32 bufferSize, const char* file, int32 line,
                  const char* function)
{
    // The terminator needs a slot: a 260-character path needs a bufferSize of at least 261.
    if (path.size() >= bufferSize) return QvResult::errorReturned(QvError::eTooLong, file, line, function);
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(QvChar));
    return QvResult(QvError::eNoError);
}

} // namespace

bool QvShell::getFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize)
{
    // Builds a QvShell with no arguments and lets it run the full lookup chain.
    const QvShell shell;
    return shell.findFolderPath(csidl, buffer, bufferSize);
}

QvResult QvShell::createGuid(Guid& guid)
{
    const uint32 status = platform::guid::uuidCreate(guid);
    if (status == platform::guid::kRpcSOk) return QvResult(QvError::eNoError);
    // The GUID was made but is unique only on this machine, hence eIncomplete rather than a
    // failure; any other status gives eNotFound.
    if (static_cast<int32>(status) == kRpcUuidLocalOnly) {
        return QvResult(QvError::eIncomplete, u"Local GUID only");
    }
    return QvResult(QvError::eNotFound, u"Failed to create GUID");
}

QvShell::QvShell(uint32 version) : _version(version) {}

QvResult QvShell::isFolderSupported(int32 csidl) const
{
    const int32 id = idOf(csidl);
    // A version of 0 supports nothing; each later test removes ids whose threshold lies above
    // _version, e.g. below kVersion5_0 id 28 is rejected and only the registry is tried.
    bool supported = _version != 0;
    if (supported && _version < kVersion6_0 && isOneOf(id, {5, 14, 53, 54, 55, 59})) supported = false;
    if (supported && _version < kVersion5_0 && isOneOf(id, {28, 35, 36, 37, 38, 39, 40, 43, 47, 48})) {
        supported = false;
    }
    if (supported && id == 32 && _version < kVersion4_72) supported = false;
    if (supported && id == 26 && _version < kVersion4_71) supported = false;
    if (!supported) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

bool QvShell::findFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const
{
    // Each query runs only when the one before failed; an unsupported id skips all three.
    if (isFolderSupported(csidl).succeeded()) {
        if (_getFolderPath(csidl, buffer, bufferSize).succeeded()) return true;
        if (_getSpecialFolderPath(csidl, buffer, bufferSize).succeeded()) return true;
        if (_getSpecialFolderLocation(csidl, buffer, bufferSize).succeeded()) return true;
    }
    // The registry fallback runs even for unsupported ids, and accepts any non-zero buffer size
    // rather than requiring kMaxPath.
    const QvResult fallback = getFolderPathFromRegistry(csidl, buffer, bufferSize);
    if (fallback.succeeded()) return true;
    // Only the registry failure is logged; the shell-query failures are dropped.
    QvResult::logResult(3, fallback, QV_LOCATION);
    return false;
}

QvResult QvShell::getFolderPathFromRegistry(int32 csidl, QvChar* buffer, uint32 bufferSize)
{
    if (buffer == nullptr || bufferSize == 0) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const int32 id = idOf(csidl);
    const RegistryFolder* folder = nullptr;
    // A linear scan by the flag-free id; an id with no row gives eNotFound.
    for (const RegistryFolder& row : kRegistryFolders) {
        if (row.csidl == id) folder = &row;
    }
    if (folder == nullptr) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);

    registry::RegistryKey key;
    registry::Win32Error error = registry::RegistryKey(folder->root).openKey(folder->key, registry::kKeyRead, key);
    if (error != registry::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"RegOpenKeyEx", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    uint32 type = 0;
    // The registry size is in bytes both ways, so QvChar counts are converted going in and coming
    // back.
    uint32 size = bufferSize * static_cast<uint32>(sizeof(QvChar));
    error = key.queryValue(folder->value, &type, reinterpret_cast<uint8*>(buffer), &size);
    int32 failure = static_cast<int32>(error);
    // The buffer is handed on as a terminated path: a value of another type,
    // or one that leaves no room for the terminator, is no answer.
    if (error == registry::kErrorSuccess && type != registry::kRegSz && type != registry::kRegExpandSz) {
        failure = kErrorDatatypeMismatch;
    }
    // A failure of 0 means the query succeeded and the value holds a string type.
    if (failure == 0) {
        uint32 length = size / static_cast<uint32>(sizeof(QvChar));
        // Example: bufferSize 4 and a stored "abc" with terminator give size 8 and length 4,
        // trimmed to 3, so buffer[3] is set; "abcd" without terminator gives length 4, no room,
        // and ERROR_MORE_DATA.
        if (length > 0 && buffer[length - 1] == u'\0') --length;
        if (length < bufferSize) {
            buffer[length] = u'\0';
        } else {
            failure = kErrorMoreData;
        }
    }
    if (failure != 0) {
        // The buffer is cleared on every failure after the query, so callers never see a partial
        // or unterminated path.
        buffer[0] = u'\0';
        return QvResult::errorReturned(QvResult::fromWin32Error(u"RegQueryValueEx", failure), QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvShell::_getFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const
{
    // The newest of the three queries needs at least kVersion5_0; eNotImplemented lets
    // findFolderPath move on to the next query.
    if (_version < kVersion5_0 || buffer == nullptr || bufferSize < kMaxPath) {
        return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
    }
    std::u16string path;
    const int32 hresult = shell::getFolderPath(static_cast<uint32>(csidl), path);
    // S_FALSE counts as failure; if fromHResult reports it as a success, its code is forced to
    // eSomeError so the caller still sees a failure.
    if (hresult < 0 || hresult == kHResultFalse) {
        QvResult failure = QvResult::fromHResult(u"SHGetFolderPath", hresult);
        if (failure.succeeded()) failure.setCode(QvError::eSomeError);
        return QvResult::errorReturned(failure, QV_LOCATION);
    }
    return copyPath(path, buffer, bufferSize, QV_LOCATION);
}

QvResult QvShell::_getSpecialFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const
{
    if (_version < kVersion4_71 || buffer == nullptr || bufferSize < kMaxPath) {
        return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
    }
    std::u16string path;
    // kFlagCreate travels as a separate bool and is removed from the id passed on; any other flag
    // bits are passed through.
    const bool create = (csidl & kFlagCreate) != 0;
    const uint32 error = shell::getSpecialFolderPath(static_cast<uint32>(csidl & ~kFlagCreate), create, path);
    if (error != shell::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"SHGetSpecialFolderPath", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    return copyPath(path, buffer, bufferSize, QV_LOCATION);
}

QvResult QvShell::_getSpecialFolderLocation(int32 csidl, QvChar* buffer, uint32 bufferSize) const
{
    // The oldest query, allowed from kVersion4_0; it passes the full csidl, flags included.
    if (_version < kVersion4_0 || buffer == nullptr || bufferSize < kMaxPath) {
        return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
    }
    shell::ItemIdList list;
    const int32 hresult = shell::getSpecialFolderLocation(static_cast<uint32>(csidl), list);
    if (hresult < 0) {
        return QvResult::errorReturned(QvResult::fromHResult(u"SHGetSpecialFolderLocation", hresult), QV_LOCATION);
    }
    std::u16string path;
    // Turns the returned id list into a path; its failure is reported under SHGetPathFromIDList.
    const uint32 error = shell::getPathFromIdList(list, path);
    if (error != shell::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"SHGetPathFromIDList", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    return copyPath(path, buffer, bufferSize, QV_LOCATION);
}
