/*
 * Implements the helpers shared by the process-manager tests: a probe prefix inside the fixture's
 * temporary folder, conversion of UTF-8 texts to QvStrings, reading the probe's report, an exit
 * code read after waiting for a process, and program copies under unique names. The destructor
 * clears any process-token override, so one test's token cannot reach the next.
 */
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"

#include <unistd.h>

#include <atomic>

#include "platform/security/TokenAccess.h"

namespace qvtest {

ProcessManagerFixture::ProcessManagerFixture() : _probePrefix(_folder.path() / "probe") {}

ProcessManagerFixture::~ProcessManagerFixture()
{
    // Passing std::nullopt removes whatever process token a test put in place.
    platform::security::setProcessTokenForTesting(std::nullopt);
}

ProcessManagerFixture::TextList ProcessManagerFixture::texts(const std::vector<std::string>& utf8)
{
    TextList list;
    for (const std::string& item : utf8) list.emplace_back(item.c_str());
    return list;
}

QvString ProcessManagerFixture::probeEntry() const
{
    // Gives "<kChildProbeVariable>=<folder>/probe", the entry that a launched probe reads to know
    // where to write its report.
    return QvString((std::string(kChildProbeVariable) + "=" + _probePrefix.string()).c_str());
}

ChildProbeReport ProcessManagerFixture::probeReport() const
{
    ChildProbeReport report;
    EXPECT_TRUE(readChildProbeReport(_probePrefix, report)) << "the probe wrote no report";
    return report;
}

uint32 ProcessManagerFixture::exitCodeAfterEnd(QvProcess& process)
{
    EXPECT_EQ(process.wait(0xFFFFFFFF).getCode(), QvError::eNoError);
    // 0xDEAD marks an exit code that getExitCode never wrote, so a failure there cannot pass as a
    // real exit code.
    uint32 exitCode = 0xDEAD;
    EXPECT_EQ(process.getExitCode(exitCode).getCode(), QvError::eNoError);
    return exitCode;
}

std::filesystem::path ProcessManagerFixture::uniqueProgram(const std::filesystem::path& program,
                                                           const std::string& name) const
{
    // The static counter is shared by every fixture in the process, so each copy gets a new
    // number, e.g. "skipped-4321-3", even when names repeat.
    static std::atomic<int> serial{0};
    // Image names are compared on the executable's file name: pid and serial
    // keep it ours alone.
    const std::string unique = name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const std::filesystem::path copy = _folder.path() / unique;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    // owner_all gives the copy the execute permission it needs in order to be launched.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

} // namespace qvtest
