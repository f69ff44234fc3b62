/*
 * Wraps process creation, waiting and /proc checks so that the process tests report trouble
 * through gtest expectations instead of error codes. Program paths and arguments are turned into
 * UTF-16 with the native text conversion before they reach createProcess.
 */
#include "tests/platform/process/LaunchedChild.h"

#include "platform/text/NativeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qvtest {

using namespace platform::process;

std::u16string wide(const std::string& text)
{
    return platform::text::fromNativeText(text);
}

CreatedProcess launchOrFail(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            bool suspended)
{
    ProcessCreationParameters info;
    info.applicationName = wide(program.string());
    // The first argument repeats the application name, so the caller's arguments start at argv[1].
    info.arguments.push_back(info.applicationName);
    for (const std::string& argument : arguments) {
        info.arguments.push_back(wide(argument));
    }
    info.suspended = suspended;
    CreatedProcess created;
    EXPECT_EQ(createProcess(info, created), kErrorSuccess) << program;
    return created;
}

std::uint32_t exitCodeAfterEnd(const ProcessHandle& process)
{
    EXPECT_EQ(process.wait(kInfinite).waitCode, kWaitObject0);
    std::uint32_t exitCode = 0xDEAD;
    EXPECT_EQ(process.getExitCode(exitCode), kErrorSuccess);
    return exitCode;
}

std::filesystem::path copyProgram(const std::filesystem::path& program, const std::filesystem::path& copy)
{
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    // owner_all replaces the copied permission bits with read, write and execute for the owner
    // alone, which keeps the copy runnable.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

bool processIdInUse(std::uint32_t processId, bool waitUntilGone)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::filesystem::path folder = "/proc/" + std::to_string(processId);
    // Without waitUntilGone, the first check answers. With it, the loop polls every 2 ms and gives
    // up once 30 seconds have passed, still answering true.
    while (std::filesystem::exists(folder)) {
        if (!waitUntilGone || std::chrono::steady_clock::now() > deadline) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace qvtest
