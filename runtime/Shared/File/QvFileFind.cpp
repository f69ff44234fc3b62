#include "runtime/Shared/File/QvFileFind.h"

#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Shared/File/QvFileResults.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/File/QvNativePath.h"

QvFileFind::QvFileFind(const QvString& folder, const QvString& pattern) : _folder(folder), _pattern(pattern)
{
    QvFileSpec::addTrailingBackslash(_folder);
}

QvFileFind::~QvFileFind()
{
    QvResult::logIfFailed(3, close(), QV_LOCATION);
}

QvResult QvFileFind::_findFirst(QvString& name)
{
    if (_folder.getLength() == 0 || _pattern.getLength() == 0)
        return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    platform::file::FindData data;
    const uint32 error =
        platform::file::FileFind::findFirst(QvNativePath::toNative(_folder + _pattern), data, _find);
    if (error != platform::win32::kErrorSuccess) return QV_FILE_CALL_FAILED(u"FindFirstFileExW()", error);
    name = QvNativePath::fromNative(data.name);
    return QvResult(QvError::eNoError);
}

QvResult QvFileFind::getNext(QvString& name)
{
    if (!_find.isOpen()) return _findFirst(name);
    platform::file::FindData data;
    const uint32 error = _find.findNext(data);
    if (error == platform::win32::kErrorNoMoreFiles)
        return QvResult(QvError::eEnd, u"QvFileFind::getNext() - No more files to find");
    if (error != platform::win32::kErrorSuccess) return QV_FILE_CALL_FAILED(u"FindNextFile()", error);
    name = QvNativePath::fromNative(data.name);
    return QvResult(QvError::eNoError);
}

QvResult QvFileFind::close()
{
    if (!_find.isOpen()) return QvResult(QvError::eNoError);
    if (const uint32 error = _find.close(); error != 0) return QV_FILE_CALL_FAILED(u"FindClose", error);
    return QvResult(QvError::eNoError);
}
