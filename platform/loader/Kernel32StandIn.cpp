/*
 * Answers three KERNEL32 queries from the platform's own view of the machine and sessions.
 */
#include "platform/loader/Kernel32StandIn.h"

#include "platform/security/Sessions.h"
#include "platform/system/OsVersion.h"

namespace platform::loader::kernel32 {

namespace {

constexpr std::uint32_t kErrorInvalidName = 123;

}  // namespace

std::uint32_t isWow64Process(bool& isWow64)
{
    const std::uint16_t machine = system::nativeProcessorArchitecture();
    const bool machineIs64Bit = machine == system::kProcessorAmd64 || machine == system::kProcessorArm64 ||
                                machine == system::kProcessorItanium;
    // Only a build with 4-byte pointers can answer true, so a 64-bit build always reads false; the
    // call always answers 0.
    isWow64 = sizeof(void*) == 4 && machineIs64Bit;
    return 0;
}

std::uint32_t wtsGetActiveConsoleSessionId()
{
    return security::activeConsoleSessionId();
}

std::uint32_t getVolumePathNamesForVolumeName(std::string_view, std::vector<std::string>& paths)
{
    // The output is emptied, so a caller never sees paths left from an earlier call.
    paths.clear();
    return kErrorInvalidName;
}

}  // namespace platform::loader::kernel32
