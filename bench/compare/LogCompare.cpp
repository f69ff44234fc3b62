// The log call against spdlog with the same line layout, once into a sink that
// formats each record's line and drops it and once into a log file, on one
// thread and on four. Both sides format the whole line in both rows: a sink
// that drops the record unformatted (spdlog's null sink) leaves out the work a
// real sink does. Messages change on every call, so the repeat filter lets each
// record through.

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

constexpr int kRecordsPerRound = 200000;

// Where the records go: a line per record, dropped or written into a file.
class SwitchableLogSink final : public QvLogRecordSink
{
public:
    explicit SwitchableLogSink(const std::filesystem::path& file) : _file(std::fopen(file.c_str(), "wb")) {}
    ~SwitchableLogSink() override
    {
        if (_file != nullptr) std::fclose(_file);
    }

    void setWriting(bool writing) { _writing = writing; }
    void flush()
    {
        std::lock_guard lock(_mutex);
        std::fflush(_file);
    }

    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override
    {
        // The layout of every log file, one UTF-8 line per record.
        thread_local QvCompactString line;
        thread_local std::vector<char> bytes;
        if (_formatter.format(level, time, process, thread, function, component, message, line) != 0) return;
        bytes.resize(std::size_t{line.getLength()} * 3 + 2);
        int32 count = QvTextConversion::utf16ToUTF8Bounded(bytes.data(), static_cast<int32>(bytes.size()),
                                                           line.getText(), line.getLength(), false);
        bytes[static_cast<std::size_t>(count++)] = '\n';
        if (!_writing) return;
        std::lock_guard lock(_mutex);
        std::fwrite(bytes.data(), 1, static_cast<std::size_t>(count), _file);
    }

private:
    std::FILE* _file;
    bool _writing = false;
    QvLogFormatter _formatter;
    std::mutex _mutex;
};

// spdlog's sink that formats each line and drops it.
class FormattingNullSink final : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
    }
    void flush_() override {}
};

void runOnThreads(int threads, const std::function<void(int)>& work)
{
    if (threads == 1) {
        work(kRecordsPerRound);
        return;
    }
    std::vector<std::thread> workers;
    for (int index = 0; index < threads; ++index) workers.emplace_back(work, kRecordsPerRound / threads);
    for (std::thread& worker : workers) worker.join();
}

void logProject(int count)
{
    for (int round = 0; round < count; ++round)
        QvDebug::logMessage(1, u"LogCompare", u"Bench", u"Connection %d to %s closed", round, u"gateway");
}

void logPeer(spdlog::logger& logger, int count)
{
    for (int round = 0; round < count; ++round) logger.info("Connection {} to {} closed", round, "gateway");
}

std::shared_ptr<spdlog::logger> makePeer(spdlog::sink_ptr sink)
{
    auto logger = std::make_shared<spdlog::logger>("LogCompare", std::move(sink));
    // The project's layout: time, tag, process, thread, component, function, message.
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e PST i: [%n] <%t> {Bench} LogCompare - %v",
                        spdlog::pattern_time_type::utc);
    return logger;
}

} // namespace

int main()
{
    // glibc adapts its limits only to blocks up to 32 MB: a larger one would leave them as they start.
    qvbench::warmHeap(size_t{24} << 20);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_compare_log";
    std::filesystem::create_directories(folder);

    auto projectSink = std::make_shared<SwitchableLogSink>(folder / "project.log");
    // Replay mode 2 ends the early-record cache, as the application does.
    QvDebug::installLogForwarder(projectSink, 2);
    auto discarding = makePeer(std::make_shared<FormattingNullSink>());
    auto file = makePeer(std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "peer.log").string(), true));

    for (const int threads : {1, 4}) {
        projectSink->setWriting(false);
        const std::string suffix = threads == 1 ? ", 1 thread" : ", 4 threads";
        qvbench::printRow(qvbench::compare("log call, line formatted, dropped" + suffix,
                                           [&] { runOnThreads(threads, logProject); },
                                           [&] { runOnThreads(threads, [&](int n) { logPeer(*discarding, n); }); }),
                          "spdlog");
        projectSink->setWriting(true);
        qvbench::printRow(qvbench::compare("log call, file sink" + suffix,
                                           [&] {
                                               runOnThreads(threads, logProject);
                                               projectSink->flush();
                                           },
                                           [&] {
                                               runOnThreads(threads, [&](int n) { logPeer(*file, n); });
                                               file->flush();
                                           }),
                          "spdlog");
    }
    QvDebug::uninstallLogForwarder();
    std::filesystem::remove_all(folder);
    return 0;
}
