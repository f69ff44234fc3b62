/*
 * Formats nothing itself: each record is gated by the repeat filter, stamped by the formatter,
 * stored in the early-record cache while it still takes records, and then handed to the installed
 * forwarder. The forwarder lives in an atomic shared pointer, and each change to it under the
 * install mutex bumps a version counter. Each thread keeps one thread-local view that holds a
 * counted copy of the forwarder together with the logger id and version it was read at, and it
 * refreshes that copy only when either one differs. A depth counter and a retired list keep a
 * replaced sink alive while this thread is still inside a call to it.
 */
#include "runtime/Shared/Debugging/QvLogger.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/file/ModuleFileName.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// Ids start at 1 so that a view's loggerId of 0 matches no logger; _forgetThreadForwarder relies
// on this to force a refresh.
constinit std::atomic<uint64> gNextLoggerId{1};

// The executable's file name without folder and extension.
std::unique_ptr<const QvCompactString> executableBaseName()
{
    auto name = std::make_unique<QvCompactString>();
    std::string path;
    // If the module path cannot be read, the name stays empty instead of failing construction.
    if (platform::file::moduleFileName(path) != 0) return name;
    // When there is no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is kept;
    // "/opt/app/server.bin" becomes "server.bin".
    std::string base = path.substr(path.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    // The dot > 0 test keeps a name such as ".hidden" whole, while "server.bin" becomes "server".
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    // The first call has no buffer and only sizes the UTF-16 text; the second call fills the
    // buffer.
    std::u16string wide(static_cast<std::size_t>(QvTextConversion::utf8ToUTF16(nullptr, base.c_str(), 0, true)), u'\0');
    QvTextConversion::utf8ToUTF16(wide.data(), base.c_str(), static_cast<int32>(wide.size()), true);
    name->assign(wide.c_str());
    return name;
}

} // namespace

namespace {

// Set when the thread's view is destroyed at thread end: records logged from later
// destructors of that thread take a counted reference of their own.
thread_local bool tThreadForwarderGone = false;

} // namespace

// One thread's view of one logger's forwarder. A sink replaced while this thread
// is inside a call to it waits in `retired` until the outermost call returns.
struct QvLogger::ThreadForwarder
{
    ThreadForwarder() = default;
    ThreadForwarder(const ThreadForwarder&) = delete;
    ThreadForwarder& operator=(const ThreadForwarder&) = delete;
    ~ThreadForwarder() { tThreadForwarderGone = true; }

    uint64 loggerId = 0;
    uint64 version = 0;
    std::shared_ptr<QvLogRecordSink> sink;
    std::vector<std::shared_ptr<QvLogRecordSink>> retired;
    int32 depth = 0;
};

QvLogger::QvLogger() : QvLogger(nullptr) {}

QvLogger::QvLogger(std::shared_ptr<QvLogFormatter> formatter)
    : _id(gNextLoggerId.fetch_add(1, std::memory_order_relaxed)),
      _formatter(formatter != nullptr ? std::move(formatter) : std::make_shared<QvLogFormatter>())
{
    // The name is owned by _processNames so that the raw pointer published next stays valid for
    // the logger's whole life.
    _processNames.push_back(executableBaseName());
    _processName.store(_processNames.back().get(), std::memory_order_release);
}

QvLogger::~QvLogger()
{
    // Drops only the destroying thread's reference; the views of other threads still hold their
    // own counted copies.
    _forgetThreadForwarder();
}

QvLogger::ThreadForwarder& QvLogger::_threadView()
{
    // One view per thread is shared by all loggers. loggerId tells whose sink it holds, so
    // alternating loggers on one thread refresh it each time.
    thread_local ThreadForwarder view;
    return view;
}

QvLogger::ThreadForwarder& QvLogger::_threadForwarder()
{
    ThreadForwarder& view = _threadView();
    const uint64 version = _forwarderVersion.load(std::memory_order_acquire);
    // A view is stale when another logger filled it last or when a forwarder change has been
    // published since it was read.
    if (view.loggerId != _id || view.version != version) [[unlikely]]
        _refreshThreadForwarder(view, version);
    return view;
}

void QvLogger::_refreshThreadForwarder(ThreadForwarder& view, uint64 version)
{
    // If this thread is still inside the old sink's log call further up the stack, dropping the
    // reference here could destroy that sink mid-call, so it is parked until depth returns to 0.
    if (view.depth > 0 && view.sink != nullptr) view.retired.push_back(std::move(view.sink));
    view.sink = _forwarder.load();
    view.loggerId = _id;
    view.version = version;
}

void QvLogger::logRecord(int32 level, const QvChar* function, const QvChar* component, std::u16string_view message)
{
    // Reading the pointer without the mutex is allowed because setProcessName never frees an
    // earlier name while the logger lives.
    const QvCompactString& processName = *_processName.load(std::memory_order_acquire);
    const std::u16string_view process(processName.getText(), processName.getLength());
    const std::u16string_view thread = QvThreadLogIdentity::getNameText();
    // The filter is given the logger as its emitter and decides whether the record goes to
    // emitRecord.
    if (_repeatFilter.admit(*this, level, process, thread, function, component, message))
        emitRecord(level, process.data(), thread.data(), function, component, message.data());
}

void QvLogger::emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                          const QvChar* component, const QvChar* message)
{
    // The cache before the forwarder: a forwarder installed in between then gets the
    // record in its replay. Once the cache is closed for good, the clock is read only
    // when a forwarder receives the record.
    const QvChar* time = nullptr;
    if (_cache.takesRecords()) {
        time = _formatter->timeStampText();
        _cache.log(level, time, process, thread, function, component, message);
    }
    // Once the thread-local view is destroyed it must not be touched, so each record takes a fresh
    // counted copy of the forwarder instead.
    if (tThreadForwarderGone) {
        if (const std::shared_ptr<QvLogRecordSink> forwarder = _forwarder.load()) {
            if (time == nullptr) time = _formatter->timeStampText();
            forwarder->log(level, time, process, thread, function, component, message);
        }
        return;
    }
    ThreadForwarder& view = _threadForwarder();
    QvLogRecordSink* forwarder = view.sink.get();
    if (forwarder == nullptr) return;
    if (time == nullptr) time = _formatter->timeStampText();
    // depth counts nested calls on this thread, for example a sink that logs from inside its own
    // log call.
    ++view.depth;
    forwarder->log(level, time, process, thread, function, component, message);
    // Only the outermost call releases retired sinks, because inner calls still run on the stack
    // of the outer sink.
    if (--view.depth == 0 && !view.retired.empty()) {
        // Released outside the view: a sink's destructor may log.
        const std::vector<std::shared_ptr<QvLogRecordSink>> released = std::move(view.retired);
        // The source is left empty before the released sinks are destroyed at the end of the
        // block.
        view.retired.clear();
    }
}

void QvLogger::_forgetThreadForwarder()
{
    // After thread end the view is destroyed, and there is no cached copy left to drop.
    if (tThreadForwarderGone) return;
    ThreadForwarder& view = _threadView();
    // The view holds another logger's sink or none at all, so there is nothing of this logger's to
    // release.
    if (view.loggerId != _id) return;
    std::shared_ptr<QvLogRecordSink> dropped = std::move(view.sink);
    if (view.depth > 0 && dropped != nullptr) view.retired.push_back(std::move(dropped));
    // Zeroing the id and version makes the next record on this thread reload the forwarder.
    view.loggerId = 0;
    view.version = 0;
}

void QvLogger::_forwarderChanged()
{
    // acq_rel pairs with the acquire load in _threadForwarder; a thread that sees the new count
    // then also sees the forwarder stored before it.
    _forwarderVersion.fetch_add(1, std::memory_order_acq_rel);
}

int32 QvLogger::installForwarder(std::shared_ptr<QvLogRecordSink> sink, int32 replayMode)
{
    // A null sink is rejected before the mutex is taken.
    if (sink == nullptr) return QvError::eBadParameter;
    std::lock_guard lock(_installMutex);
    // An existing forwarder is kept; only exchangeForwarder replaces one.
    if (_forwarder.load() != nullptr) return QvError::eExists;
    _forwarder.store(sink);
    _forwarderChanged();
    // Replay runs while the mutex is held, so a second installer waits until the replay ends.
    // Modes other than 1 and 2 skip replay.
    if (replayMode == 1 || replayMode == 2) _cache.replay(*sink, replayMode == 2);
    return QvError::eNoError;
}

int32 QvLogger::uninstallForwarder()
{
    {
        std::lock_guard lock(_installMutex);
        // Answers eNoError even when nothing was installed, and still bumps the version.
        _forwarder.store(nullptr);
        _forwarderChanged();
    }
    _forgetThreadForwarder();
    return QvError::eNoError;
}

std::shared_ptr<QvLogRecordSink> QvLogger::exchangeForwarder(std::shared_ptr<QvLogRecordSink> sink)
{
    std::shared_ptr<QvLogRecordSink> previous;
    {
        std::lock_guard lock(_installMutex);
        // No eExists check here; a null sink leaves no forwarder installed.
        previous = _forwarder.exchange(std::move(sink));
        _forwarderChanged();
    }
    // Only the calling thread's cached copy is dropped now; other threads drop theirs on their
    // next record.
    _forgetThreadForwarder();
    return previous;
}

std::shared_ptr<QvLogFormatter> QvLogger::getFormatter() const
{
    return _formatter;
}

QvCompactString QvLogger::getProcessName() const
{
    // Returns a copy, so the caller keeps nothing that depends on the logger's lifetime.
    return *_processName.load(std::memory_order_acquire);
}

void QvLogger::setProcessName(const QvChar* name)
{
    // The copy is made before locking, which keeps the allocation out of the critical section.
    auto copy = std::make_unique<const QvCompactString>(name);
    std::lock_guard lock(_processNameMutex);
    _processName.store(copy.get(), std::memory_order_release);
    // Earlier names stay in the list, so a record still holding an old pointer reads valid text.
    // The mutex orders setters only; readers never take it.
    _processNames.push_back(std::move(copy));
}
