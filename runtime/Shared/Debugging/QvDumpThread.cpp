/*
 * Writes a crash dump on a thread of its own. The constructor snapshots the exception record and
 * context, start launches a detached thread holding a shared reference to the object, and _run
 * writes the dump and then publishes its result under the mutex. Callers wait with waitForEnd and
 * then read getResult. The dump goes to a rotating file named after the executable, in the
 * configured folder or in one set up under the temporary directory.
 */
#include "runtime/Shared/Debugging/QvDumpThread.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/crash/CrashDumpFile.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvMiniDump.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/File/QvNativePath.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// The two-digit index in the rotating dump name goes no higher than this.
constexpr int32 kHighestDumpIndex = 99;
constexpr int32 kBaseNamePart = 2;

// The rotating name's pattern is a format: "%" in the folder or the executable's
// name must not become a conversion.
QvString escapePercent(const QvString& text)
{
    QvString escaped;
    for (uint32 index = 0; index < text.getLength(); ++index) {
        const QvChar character[2] = {text.getText()[index], 0};
        escaped += character;
        // A doubled "%" formats back to a single one, so "a%b" becomes "a%%b".
        if (character[0] == u'%') escaped += u"%";
    }
    return escaped;
}

// The configured dump folder with its "/", or the temporary folder's
// "MorvaneDumps/", which then becomes the configured one.
QvString dumpFolder()
{
    QvString folder = QvMiniDump::getFolder();
    if (folder.getLength() > 0) {
        QvFileSpec::addTrailingBackslash(folder);
        return folder;
    }
    // A failed lookup is only logged, and the subfolder is still appended to whatever folder then
    // holds.
    QvResult found = QvDirectory::getTempDirectory(folder);
    if (found.failed()) QvResult::logResult(6, found, QV_LOCATION);
    folder += u"MorvaneDumps/";
    // Storing the folder makes later dumps use it without looking it up again.
    QvMiniDump::setFolder(folder.getText());
    return folder;
}

} // namespace

QvDumpThread::QvDumpThread(const platform::crash::ExceptionPointers* pointers, const QvCompactString& threadLogName)
    : _hasException(pointers != nullptr && pointers->exceptionRecord != nullptr && pointers->contextRecord != nullptr),
      _threadLogName(threadLogName)
{
    if (_hasException) {
        // The record and context are copied into the object, so the dump thread does not need the
        // faulting thread's copies later.
        _record = *pointers->exceptionRecord;
        _context = *pointers->contextRecord;
        _pointers.threadId = pointers->threadId;
        _pointers.threadStack = pointers->threadStack;
    }
    // These always point at the object's own copies. Without an exception they go unused, because
    // writeDump then gets null.
    _pointers.exceptionRecord = &_record;
    _pointers.contextRecord = &_context;
}

bool QvDumpThread::start()
{
    try {
        // The lambda's shared reference keeps the object alive until _run returns. A thread that
        // cannot be started, or a shared_from_this on an object not owned by a shared_ptr, throws,
        // and start then returns false.
        std::thread([self = shared_from_this()] { self->_run(); }).detach();
    } catch (...) {
        return false;
    }
    return true;
}

bool QvDumpThread::waitForEnd(uint32 waitMs)
{
    std::unique_lock lock(_mutex);
    // True only if _run finished within waitMs. The predicate also catches a finish that came
    // before the wait.
    return _ended.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return _finished; });
}

int32 QvDumpThread::getResult() const
{
    std::lock_guard lock(_mutex);
    return _result;
}

void QvDumpThread::_run()
{
    QvDebug::setThreadLogName(_threadLogName.getText());
    const int32 result = _writeAndLogDump();
    QvDebug::endThreadLogName();
    std::lock_guard lock(_mutex);
    _result = result;
    _finished = true;
    _ended.notify_all();
}

int32 QvDumpThread::_writeAndLogDump()
{
    QvDebug::logMessage(6, nullptr, nullptr, u"QvDumpThread::run()");
    const QvString folder = dumpFolder();
    // A folder that cannot be created is only logged. Creating the file then reports the failure.
    if (QvResult created = QvDirectory::createRecursive(folder); created.failed()) {
        QvResult::logResult(6, created, QV_LOCATION);
    }

    QvString executable;
    QvString baseName;
    if (QvFileSpec::getModuleFileName(executable).succeeded()) QvFileSpec::getPart(baseName, kBaseNamePart, executable);
    // For folder "/tmp/d/" and base name "app", the pattern is "/tmp/d/app_%02u.dmp".
    const QvString pattern = escapePercent(folder) + escapePercent(baseName) + u"_%02u.dmp";
    QvString path;
    if (QvResult rotated = QvFile::getRotatingFileName(pattern, kHighestDumpIndex, true, path); rotated.failed()) {
        QvResult::logResult(6, rotated, QV_LOCATION);
        return 0;
    }

    platform::crash::CrashDumpFile file;
    if (const uint32 error = file.create(QvNativePath::toNative(path)); error != 0) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Failed to create file %s; last OS error = %d.", path.getText(),
                            static_cast<int32>(error));
        return 0;
    }
    QvDebug::logMessage(6, nullptr, nullptr, u"Starting crash dump generation...");
    if (const uint32 error = file.writeDump(_hasException ? &_pointers : nullptr); error != 0) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Crash dump generation failed: 0x%X.", error);
        return 0;
    }
    QvDebug::logMessage(6, nullptr, nullptr, u"Crash dump data successfully generated.");
    // A written dump's result is whatever compressAndLog returns, while every earlier failure
    // returns 0.
    return QvMiniDump::compressAndLog(file);
}
