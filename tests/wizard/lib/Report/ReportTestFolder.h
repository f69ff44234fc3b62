#pragma once
// Helpers of the report tests: a folder for the report files, golden files
// with the machine's OS text put in, a settable report clock and a bounded wait
// for the backup log.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Report/WizReportClock.h"

namespace wizreporttest {

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A golden file of tests/wizard/lib/Report/data with "@OS_VERSION@" replaced by
// this machine's OS text.
inline std::string goldenFile(const std::string& name)
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    std::string text = readBytes(std::string(sourceDir != nullptr ? sourceDir : ".") +
                                 "/tests/wizard/lib/Report/data/" + name);
    const std::string placeholder = "@OS_VERSION@";
    if (const std::size_t at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), qvtest::utf8(QvPlatform::getOsVersionString()));
    return text;
}

// A report clock that answers what the test sets.
class SettableClock
{
public:
    void set(uint64 milliseconds) { _milliseconds->store(milliseconds); }
    WizReportClock clock() const
    {
        return [milliseconds = _milliseconds] { return milliseconds->load(); };
    }

private:
    std::shared_ptr<std::atomic<uint64>> _milliseconds = std::make_shared<std::atomic<uint64>>(0);
};

class ReportFolder
{
public:
    std::filesystem::path path(const std::string& name) const { return _folder.path() / name; }
    QvString qvPath(const std::string& name) const { return qvtest::qvString(path(name).string()); }
    std::string read(const std::string& name) const { return readBytes(path(name)); }

    // Opens the three report files and the backup log under their usual names.
    void openAll(WizReport& report) const
    {
        ASSERT_EQ(report.createSummaryFile(qvPath("KVLsummary.txt")).getCode(), QvError::eNoError);
        ASSERT_EQ(report.createRegularFile(qvPath("KVLregular.txt")).getCode(), QvError::eNoError);
        ASSERT_EQ(report.createNetTestFile(qvPath("KVLnetTest.txt")).getCode(), QvError::eNoError);
        ASSERT_EQ(report.openBackupLog(qvPath("KVLbackup.txt")).getCode(), QvError::eNoError);
    }

    // Waits up to 20 seconds for the file to hold the text.
    bool waitForText(const std::string& name, const std::string& text) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read(name).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    qvtest::TemporaryFolder _folder;
};

} // namespace wizreporttest
