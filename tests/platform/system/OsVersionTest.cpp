/*
 * Checks the OS version report. describeHostSystem builds a host text from os-release contents and
 * a kernel release, and getVersionEx fills an OsVersionInfo. Test hooks replace the version source
 * and the processor architecture and are cleared with nullptr and nullopt. The real report is
 * expected to read as an NT 10.0 workstation with no service pack, whose host description ends in
 * the uname kernel release.
 */
#include "platform/system/OsVersion.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace platform::system {
namespace {

TEST(OsVersionTest, HostDescriptionIsThePrettyNameAndTheKernel)
{
    struct Case
    {
        const char* osRelease;
        const char* expected;
    };
    // The PRETTY_NAME value is unquoted: double quotes with backslash escapes, single quotes, or
    // no quotes. A trailing CR is dropped. A key that only ends in PRETTY_NAME, a missing value or
    // an empty one falls back to Linux, and the kernel follows in parentheses in every case.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)"},
        {"PRETTY_NAME='Single quoted'\r\n", "Single quoted (Linux 6.1.0-18-amd64)"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"", "Say \"hi\" $HOME (Linux 6.1.0-18-amd64)"},
        {"PRETTY_NAME=Unquoted\n", "Unquoted (Linux 6.1.0-18-amd64)"},
        {"NAME=Something\nXPRETTY_NAME=\"not this\"\n", "Linux (Linux 6.1.0-18-amd64)"},
        {"", "Linux (Linux 6.1.0-18-amd64)"},
        {"PRETTY_NAME=\"\"\n", "Linux (Linux 6.1.0-18-amd64)"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(describeHostSystem(test.osRelease, "6.1.0-18-amd64"), test.expected) << test.osRelease;
    }
}

TEST(OsVersionTest, ThisSystemIsAnNT10WorkstationWithItsOwnDescription)
{
    OsVersionInfo info;
    ASSERT_TRUE(getVersionEx(info, true));
    EXPECT_EQ(info.platformId, kPlatformNT);
    EXPECT_EQ(info.majorVersion, 10u);
    EXPECT_EQ(info.minorVersion, 0u);
    EXPECT_EQ(info.productType, kProductWorkstation);
    EXPECT_TRUE(info.servicePack.empty());

    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // Only the suffix is checked, since the pretty name before it depends on the machine.
    const std::string kernel = std::string("(Linux ") + names.release + ")";
    ASSERT_GE(info.hostDescription.size(), kernel.size());
    EXPECT_EQ(info.hostDescription.substr(info.hostDescription.size() - kernel.size()), kernel);
}

TEST(OsVersionTest, InjectedSourcesReplaceTheSystem)
{
    // The injected source fails the extended query and answers the plain one with only two fields
    // set.
    setVersionSourceForTesting([](OsVersionInfo& info, bool extended) {
        if (extended) return false;
        info.majorVersion = 4;
        info.platformId = kPlatformNT;
        return true;
    });
    OsVersionInfo info;
    EXPECT_FALSE(getVersionEx(info, true));
    EXPECT_TRUE(getVersionEx(info, false));
    EXPECT_EQ(info.majorVersion, 4u);
    // The injected source left the host description empty, and getVersionEx does not fill it in.
    EXPECT_TRUE(info.hostDescription.empty());
    // Passing nullptr restores the system source, which again answers major version 10.
    setVersionSourceForTesting(nullptr);
    EXPECT_TRUE(getVersionEx(info, true));
    EXPECT_EQ(info.majorVersion, 10u);

    const std::uint16_t real = nativeProcessorArchitecture();
    setNativeProcessorArchitectureForTesting(kProcessorIntel);
    EXPECT_EQ(nativeProcessorArchitecture(), kProcessorIntel);
    // nullopt removes the override, so the real architecture comes back.
    setNativeProcessorArchitectureForTesting(std::nullopt);
    EXPECT_EQ(nativeProcessorArchitecture(), real);
#if defined(__x86_64__)
    EXPECT_EQ(real, kProcessorAmd64);
#elif defined(__aarch64__)
    EXPECT_EQ(real, kProcessorArm64);
#endif
}

} // namespace
} // namespace platform::system
