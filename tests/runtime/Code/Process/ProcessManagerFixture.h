#pragma once
// The common ground of the process-manager tests: a manager of their own (the
// process-wide one is left to the lifecycle test), a fresh registry root (every
// launch looks up and writes the debugger settings under HKEY_LOCAL_MACHINE),
// a temporary folder, and the child probe of tests/support.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Code/Process/QvProcess.h"
#include "runtime/Code/Process/QvWinNtProcessManager.h"
#include "tests/support/ChildProbe.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace qvtest {

class ProcessManagerFixture : public testing::Test
{
protected:
    using TextList = std::vector<QvString>;

    ProcessManagerFixture();
    ~ProcessManagerFixture() override;

    // The texts as QvStrings (UTF-8 in).
    static TextList texts(const std::vector<std::string>& utf8);
    static QvString text(const std::filesystem::path& path) { return QvString(path.string().c_str()); }

    // The environment entry that makes a launched probe report under prefix.
    QvString probeEntry() const;
    // Reads the probe's report; fails the test when it wrote none.
    ChildProbeReport probeReport() const;

    // Waits for the end of the process and answers its exit code.
    static uint32 exitCodeAfterEnd(QvProcess& process);

    // A copy of a program under a name no other process on the machine has.
    std::filesystem::path uniqueProgram(const std::filesystem::path& program, const std::string& name) const;

    TemporaryRegistryRoot _registry;
    TemporaryFolder _folder;
    std::filesystem::path _probePrefix;
    std::shared_ptr<QvWinNtProcessManager> _manager = std::make_shared<QvWinNtProcessManager>();
};

} // namespace qvtest
