/*
 * Walks a folder's matching names one at a time. The first getNext opens the platform search
 * through _findFirst and hands back the first match. Later calls ask the open search for the next
 * match until it reports no more files, which becomes eEnd. The folder is stored with a trailing
 * separator so the pattern can be appended directly. close resets the search so the next getNext
 * starts over, and the destructor closes whatever is still open.
 */
#include "runtime/Shared/File/QvFileFind.h"

#include <utility>

#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Shared/File/QvFileResults.h"
#include "runtime/Shared/File/QvNativePath.h"

QvFileFind::QvFileFind(const QvString& folder, const QvString& pattern)
    : QvFileFind(QvNativeFilePath(folder), pattern)
{
}

// Joining an empty name gives the folder its trailing "/".
QvFileFind::QvFileFind(const QvNativeFilePath& folder, const QvString& pattern)
    : _folder(folder.joined(std::string())), _pattern(pattern)
{
}

QvFileFind::~QvFileFind()
{
    QvResult::logIfFailed(3, close(), QV_LOCATION);
}

QvResult QvFileFind::_findFirst(std::string& nativeName)
{
    if (_folder.isEmpty() || _pattern.getLength() == 0)
        return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    platform::file::FindData data;
    const uint32 error =
        platform::file::FileFind::findFirst(_folder.bytes() + QvNativePath::toNative(_pattern), data, _find);
    if (error != platform::win32::kErrorSuccess) return QV_FILE_CALL_FAILED(u"FindFirstFileExW()", error);
    nativeName = std::move(data.name);
    return QvResult(QvError::eNoError);
}

QvResult QvFileFind::getNext(QvString& name)
{
    std::string nativeName;
    return getNext(name, nativeName);
}

QvResult QvFileFind::getNext(QvString& name, std::string& nativeName)
{
    if (!_find.isOpen()) {
        const QvResult found = _findFirst(nativeName);
        // Both names change only on success; a failed first search leaves them as they were.
        if (found.succeeded()) name = QvNativePath::fromNative(nativeName);
        return found;
    }
    platform::file::FindData data;
    const uint32 error = _find.findNext(data);
    // Running out of names answers eEnd but leaves the search open until close or the destructor.
    if (error == platform::win32::kErrorNoMoreFiles)
        return QvResult(QvError::eEnd, u"QvFileFind::getNext() - No more files to find");
    if (error != platform::win32::kErrorSuccess) return QV_FILE_CALL_FAILED(u"FindNextFile()", error);
    // The bytes are kept apart because the text form may replace invalid UTF-8, so only nativeName
    // can reopen such a file.
    nativeName = std::move(data.name);
    name = QvNativePath::fromNative(nativeName);
    return QvResult(QvError::eNoError);
}

QvResult QvFileFind::close()
{
    if (!_find.isOpen()) return QvResult(QvError::eNoError);
    if (const uint32 error = _find.close(); error != 0) return QV_FILE_CALL_FAILED(u"FindClose", error);
    return QvResult(QvError::eNoError);
}
