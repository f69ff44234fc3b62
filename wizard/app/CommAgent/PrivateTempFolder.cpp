/*
 * Finds the private temporary folder below the system's temporary folder by handing the parent
 * path to the platform helper together with the fallback folder remembered for that parent. The
 * remembered parent and fallback live in one process-wide record. Its mutex is held across the
 * whole platform call, so two threads cannot end up with two different fallbacks.
 */
#include "wizard/app/CommAgent/PrivateTempFolder.h"

#include <mutex>
#include <string>

#include "platform/file/PrivateFolder.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/File/QvNativePath.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr char kFolderPrefix[] = "morvane";

// The folder made in place of the named one, so that every caller gets the same.
struct FallbackFolder
{
    std::mutex lock;
    std::string parent;     // guarded by lock
    std::string folder;     // guarded by lock
};

FallbackFolder& fallbackFolder()
{
    static FallbackFolder fallback;
    return fallback;
}

} // namespace

QvResult getPrivateTempFolder(QvString& out)
{
    QvString temporary;
    if (const QvResult read = QvDirectory::getTempDirectory(temporary); read.failed()) {
        return QvResult::errorReturned(read, QV_LOCATION);
    }
    // Trailing slashes are trimmed so "/tmp/" and "/tmp" count as the same parent; a lone "/" is
    // kept.
    std::string parent = QvNativePath::toNative(temporary);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();

    FallbackFolder& fallback = fallbackFolder();
    std::lock_guard guard(fallback.lock);
    // A changed temporary folder drops the remembered fallback, because that fallback lay under
    // the old parent.
    if (fallback.parent != parent) {
        fallback.parent = parent;
        fallback.folder.clear();
    }
    const std::string previousFallback = fallback.folder;
    std::string folder;
    bool usedFallback = false;
    const uint32 error = platform::file::openPrivateFolder(parent, kFolderPrefix, fallback.folder, folder, usedFallback);
    if (error != 0) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"mkdir()", static_cast<int32>(error)), QV_LOCATION);
    }
    out = QvNativePath::fromNative(folder);
    QvFileSpec::addTrailingBackslash(out);
    // Only a fallback that is new for this parent logs the warning, so it appears once while the
    // temporary folder stays the same.
    if (usedFallback && folder != previousFallback) {
        QvDebug::logMessage(2, u"getPrivateTempFolder()", nullptr,
                            u"The private temporary folder is not usable, using %s instead", out.getText());
    }
    return QvResult(QvError::eNoError);
}
