#include "runtime/Shared/Debugging/QvLogger.h"

#include <string>

#include "platform/file/ModuleFileName.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// The executable's file name without folder and extension.
std::shared_ptr<const QvCompactString> executableBaseName()
{
    auto name = std::make_shared<QvCompactString>();
    std::string path;
    if (platform::file::moduleFileName(path) != 0) return name;
    std::string base = path.substr(path.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    std::u16string wide(static_cast<std::size_t>(QvTextConversion::utf8ToUTF16(nullptr, base.c_str(), 0, true)), u'\0');
    QvTextConversion::utf8ToUTF16(wide.data(), base.c_str(), static_cast<int32>(wide.size()), true);
    name->assign(wide.c_str());
    return name;
}

} // namespace

QvLogger::QvLogger() : QvLogger(nullptr) {}

QvLogger::QvLogger(std::shared_ptr<QvLogFormatter> formatter)
    : _processName(executableBaseName()),
      _formatter(formatter != nullptr ? std::move(formatter) : std::make_shared<QvLogFormatter>())
{
}

QvLogger::~QvLogger() = default;

void QvLogger::logRecord(int32 level, const QvChar* function, const QvChar* component, const QvChar* message)
{
    const std::shared_ptr<const QvCompactString> process = _processName.load();
    QvCompactString thread;
    QvThreadLogIdentity::getName(thread);
    if (_repeatFilter.filter(*this, level, process->getText(), thread.getText(), function, component, message) !=
        QvError::eNoError) {
        emitRecord(level, process->getText(), thread.getText(), function, component, message);
    }
}

void QvLogger::emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                          const QvChar* component, const QvChar* message)
{
    QvCompactString time;
    if (const std::shared_ptr<QvLogFormatter> formatter = _formatter.load()) formatter->timeStamp(time);
    _cache.log(level, time.getText(), process, thread, function, component, message);
    if (const std::shared_ptr<QvLogRecordSink> forwarder = _forwarder.load()) {
        forwarder->log(level, time.getText(), process, thread, function, component, message);
    }
}

int32 QvLogger::installForwarder(std::shared_ptr<QvLogRecordSink> sink, int32 replayMode)
{
    if (sink == nullptr) return QvError::eBadParameter;
    std::lock_guard lock(_installMutex);
    if (_forwarder.load() != nullptr) return QvError::eExists;
    _forwarder.store(sink);
    if (replayMode == 1 || replayMode == 2) _cache.replay(*sink, replayMode == 2);
    return QvError::eNoError;
}

int32 QvLogger::uninstallForwarder()
{
    std::lock_guard lock(_installMutex);
    _forwarder.store(nullptr);
    return QvError::eNoError;
}

std::shared_ptr<QvLogRecordSink> QvLogger::exchangeForwarder(std::shared_ptr<QvLogRecordSink> sink)
{
    std::lock_guard lock(_installMutex);
    return _forwarder.exchange(std::move(sink));
}

std::shared_ptr<QvLogFormatter> QvLogger::getFormatter() const
{
    return _formatter.load();
}

QvCompactString QvLogger::getProcessName() const
{
    return *_processName.load();
}

void QvLogger::setProcessName(const QvChar* name)
{
    _processName.store(std::make_shared<const QvCompactString>(name));
}
