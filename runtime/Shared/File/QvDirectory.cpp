/*
 * Wraps the platform's folder calls for QvString paths. Paths go out through
 * QvNativePath::toNative, and platform error codes come back as QvResult values named after the
 * matching Win32 call. The folders it reports all pass through folderWithTrailingSeparator, so
 * they end with a separator. createRecursive climbs toward the root by recursion and creates
 * folders on the way back down.
 */
#include "runtime/Shared/File/QvDirectory.h"

#include <string>

#include "platform/file/DirectoryOperations.h"
#include "platform/file/FileAttributes.h"
#include "platform/file/FileConstants.h"
#include "platform/file/TemporaryNames.h"
#include "platform/paths/SystemFolder.h"
#include "platform/paths/TempFolder.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Shared/File/QvFileResults.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/File/QvNativePath.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Converts a native path to a QvString and appends the separator; it always answers eNoError.
QvResult folderWithTrailingSeparator(const std::string& native, QvString& out)
{
    QvString folder = QvNativePath::fromNative(native);
    QvFileSpec::addTrailingBackslash(folder);
    out = folder;
    return QvResult(QvError::eNoError);
}

} // namespace

QvResult QvDirectory::create(const QvString& path)
{
    // An empty path fails before any platform call.
    if (path.getLength() == 0) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    const uint32 error = platform::file::createDirectory(QvNativePath::toNative(path));
    if (error == platform::win32::kErrorSuccess) return QvResult(QvError::eNoError);
    QvResult result = QV_FILE_CALL_FAILED(u"CreateDirectory()", error);
    result.appendMessage(u"Unable to create directory \"%s\"", path.getText());
    return result;
}

QvResult QvDirectory::createRecursive(const QvString& path)
{
    if (path.getLength() == 0) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    // An existing folder ends the recursion early, so for "/a/b/c" where "/a" exists, only "/a/b"
    // and then "/a/b/c" are created.
    if (exists(path).getCode() == QvStatus::eYes) return QvResult(QvError::eNoError);

    QvString parent = path;
    // Recursion stops when no last component can be removed or the parent is empty, which is the
    // case at the root.
    if (QvFileSpec::removePart(QvFileSpec::eLastComponent, parent).succeeded() && parent.getLength() > 0) {
        const QvResult result = createRecursive(parent);
        // A failure on a parent stops the walk before this level is tried, and the location is
        // added to the error.
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    }
    const QvResult result = create(path);
    // Made by someone else meanwhile: what counts is that the folder is there. A
    // file of that name is no folder and stays a failure.
    if (result.getCode() == QvError::eExists && exists(path).getCode() == QvStatus::eYes)
        return QvResult(QvError::eNoError);
    // A success is returned unchanged; a failure gets this location added.
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvDirectory::exists(const QvString& path)
{
    if (path.getLength() == 0) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvString folder = path;
    // The path is normalised to a single folder form with one trailing separator before its
    // attributes are read.
    QvFileSpec::collapseBackslashes(folder);
    QvFileSpec::addTrailingBackslash(folder);

    platform::file::FileAttributeData data;
    const uint32 error = platform::file::getFileAttributesEx(QvNativePath::toNative(folder), data);
    if (error == platform::win32::kErrorSuccess)
        return QvResult((data.attributes & platform::file::kFileAttributeDirectory) != 0 ? QvStatus::eYes
                                                                                          : QvStatus::eNo);
    // A missing name or missing path on the way is a plain eNo, with no error attached.
    if (error == platform::win32::kErrorFileNotFound || error == platform::win32::kErrorPathNotFound)
        return QvResult(QvStatus::eNo);
    QvResult result = QvResult::fromWin32Error(u"SHGetFileInfo", static_cast<int32>(error));
    // Any other error keeps its message but answers eNo, so callers testing for eYes treat it as
    // absent.
    result.setCode(QvStatus::eNo);
    return result;
}

QvResult QvDirectory::getCurrentDirectory(QvString& out)
{
    std::string folder;
    if (const uint32 error = platform::file::getCurrentDirectory(folder); error != 0)
        return QV_FILE_CALL_FAILED(u"GetCurrentDirectory()", error);
    return folderWithTrailingSeparator(folder, out);
}

QvResult QvDirectory::getSystemDirectory(QvString& out)
{
    return folderWithTrailingSeparator(platform::paths::systemFolder().string(), out);
}

QvResult QvDirectory::getTempDirectory(QvString& out)
{
    return folderWithTrailingSeparator(platform::paths::tempFolder().string(), out);
}

QvResult QvDirectory::setCurrentDirectory(const QvString& path)
{
    if (const uint32 error = platform::file::setCurrentDirectory(QvNativePath::toNative(path)); error != 0)
        return QV_FILE_CALL_FAILED(u"SetCurrentDirectory()", error);
    return QvResult(QvError::eNoError);
}

QvResult QvDirectory::getUniqueName(const QvString& baseFolder, const QvString& prefix, QvString& out)
{
    // An empty base folder fails the parameter check before anything is created.
    QV_FILE_CHECK_PARAMETER(baseFolder.getLength() > 0);
    std::string folder;
    const uint32 error = platform::file::createTemporaryFolder(QvNativePath::toNative(baseFolder),
                                                               QvNativePath::toNative(prefix), folder);
    if (error != 0) return QV_FILE_CALL_FAILED(u"GetTempFileName()", error);
    return folderWithTrailingSeparator(folder, out);
}

QvResult QvDirectory::createTempDirectory(const QvString& baseFolder, const QvString& prefix, QvString& out)
{
    const QvResult result = getUniqueName(baseFolder, prefix, out);
    // The folder already exists at this point; only the location is added to a failure.
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}
