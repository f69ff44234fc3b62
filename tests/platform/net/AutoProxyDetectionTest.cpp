/*
 * Tests detectAutoProxyUrl, which gets a proxy auto-config URL from an injectable detector and
 * copies it into the caller's char buffer. ScopedDetector swaps the detector in through
 * setAutoProxyDetectorForTesting for one scope and puts the previous one back. Without an injected
 * detector, the default looks at the WPAD sources that ScopedWpadSources points at. The cases
 * cover argument checks made before detection, detector errors passing through, the buffer fit
 * counted with its NUL, and the same call reached by name through the loaded wininet.dll.
 */
#include "platform/net/AutoProxyDetection.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinInetStandIn.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "tests/platform/net/WpadFixtures.h"
#include "tests/support/InjectedHostNames.h"
#include "tests/support/ScopedSeam.h"

namespace platform::net {
namespace {

// Asks for both DHCP and DNS discovery; most cases use this combination.
constexpr std::uint32_t kDhcpAndDns = kAutoProxyDetectTypeDhcp | kAutoProxyDetectTypeDnsA;

// Installs a detector for one test and puts the previous one back.
class ScopedDetector : public qvtest::ScopedSeam<AutoProxyDetector>
{
public:
    explicit ScopedDetector(AutoProxyDetector detector)
        : ScopedSeam(&setAutoProxyDetectorForTesting, std::move(detector))
    {
    }
};

// Builds a detector that ignores the flags, sets the URL and returns the given error. error and
// url are captured by value, so the detector stays valid after the arguments are gone.
AutoProxyDetector answering(std::uint32_t error, std::string url)
{
    return [error, url](std::uint32_t, std::string& out) {
        out = url;
        return error;
    };
}

TEST(AutoProxyDetectionTest, WithoutADiscoverySourceDetectionFails)
{
    // A resolver file that does not exist and no lease files leave the default detector with
    // nothing to discover from.
    ScopedWpadSources sources("no-such-resolv.conf", {});
    qvtest::InjectedHostNames names;
    std::array<char, 64> url{};
    // The first byte is made non-NUL so the test can show that failure writes an empty string.
    url[0] = 'x';
    // The length passed is one less than the array, so the final byte stays a NUL.
    EXPECT_EQ(detectAutoProxyUrl(url.data(), url.size() - 1, kDhcpAndDns), kErrorInternetAutodetectionFailed);
    EXPECT_STREQ(url.data(), "");
}

TEST(AutoProxyDetectionTest, AnswersFollowTheDetectorAndTheCallersBuffer)
{
    struct Case
    {
        const char* name;
        std::uint32_t detectorError;
        std::string detectorUrl;
        std::uint32_t urlLength;
        std::uint32_t flags;
        std::uint32_t expectedError;
        std::string expectedUrl;
    };
    const std::string fits(15, 'u');    // with its NUL exactly 16 bytes
    const std::string tooLong(16, 'u');
    // urlLength counts the NUL: 15 characters plus the NUL fit in 16. Sixteen characters need 17
    // bytes and give kErrorInsufficientBuffer with an empty string. A zero length or no detection
    // flag is an invalid parameter.
    const Case cases[] = {
        {"url", 0, "http://wpad.example/wpad.dat", 1023, kDhcpAndDns, 0, "http://wpad.example/wpad.dat"},
        {"success without url", 0, "", 1023, kDhcpAndDns, 0, ""},
        {"dns only", 0, "http://wpad/", 1023, kAutoProxyDetectTypeDnsA, 0, "http://wpad/"},
        {"detector error", 12007, "http://ignored/", 1023, kDhcpAndDns, 12007, ""},
        {"url and nul just fit", 0, fits, 16, kDhcpAndDns, 0, fits},
        {"url one byte too long", 0, tooLong, 16, kDhcpAndDns, win32::kErrorInsufficientBuffer, ""},
        {"zero length", 0, "http://wpad/", 0, kDhcpAndDns, win32::kErrorInvalidParameter, ""},
        {"no detection flag", 0, "http://wpad/", 1023, 0, win32::kErrorInvalidParameter, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh detector per case, restored when the loop body ends.
        ScopedDetector detector(answering(item.detectorError, item.detectorUrl));
        std::array<char, 1024> url{};
        // The buffer is filled with x and ended with a NUL, so a detector error or a buffer error
        // visibly leaves an empty string rather than stale bytes.
        url.fill('x');
        url.back() = '\0';
        EXPECT_EQ(detectAutoProxyUrl(url.data(), item.urlLength, item.flags), item.expectedError);
        // With a length of zero nothing may be written, so the contents are not compared.
        if (item.urlLength > 0) {
            EXPECT_EQ(std::string(url.data()), item.expectedUrl);
        }
    }
}

TEST(AutoProxyDetectionTest, NullBufferIsRefusedBeforeAnyDetection)
{
    int calls = 0;
    ScopedDetector detector([&calls](std::uint32_t, std::string&) {
        ++calls;
        return 0u;
    });
    // The null buffer is rejected before the detector runs, which is why calls stays at 0.
    EXPECT_EQ(detectAutoProxyUrl(nullptr, 1023, kDhcpAndDns), win32::kErrorInvalidParameter);
    EXPECT_EQ(calls, 0);
}

TEST(AutoProxyDetectionTest, TheDetectorSeesTheFlagsAndAnEmptyOneRestoresTheDefault)
{
    std::uint32_t seenFlags = 0;
    // Sets the detector without the scoped helper and keeps the returned previous detector, so it
    // can be restored by hand at the end.
    AutoProxyDetector previous = setAutoProxyDetectorForTesting([&seenFlags](std::uint32_t flags, std::string& url) {
        seenFlags = flags;
        url = "http://wpad/";
        return 0u;
    });
    std::array<char, 32> url{};
    EXPECT_EQ(detectAutoProxyUrl(url.data(), url.size(), kDhcpAndDns), 0u);
    EXPECT_EQ(seenFlags, kDhcpAndDns);

    // Installing an empty detector returns the one it replaced (non-empty here) and brings back
    // default detection. With the fixture's sources, which have no lease, the default then fails.
    EXPECT_TRUE(setAutoProxyDetectorForTesting(nullptr));
    ScopedWpadSources sources("resolv.conf", {"dhclient-none.leases"});
    qvtest::InjectedHostNames names;
    EXPECT_EQ(detectAutoProxyUrl(url.data(), url.size(), kDhcpAndDns), kErrorInternetAutodetectionFailed);
    // Restores whatever detector was installed before this test.
    setAutoProxyDetectorForTesting(std::move(previous));
}

TEST(AutoProxyDetectionTest, WinInetStandInExportsTheCall)
{
    ScopedDetector detector(answering(0, "http://wpad.example/proxy.pac"));
    loader::ModuleHandle module = nullptr;
    ASSERT_EQ(loader::loadLibrary("wininet.dll", module), 0u);
    const auto detect = loader::entryPointAs<loader::wininet::DetectAutoProxyUrlFunction>(
        loader::getProcAddress(module, "DetectAutoProxyUrl"));
    ASSERT_NE(detect, nullptr);

    std::array<char, 1024> url{};
    EXPECT_EQ(detect(url.data(), 1023, kDhcpAndDns), 0u);
    EXPECT_STREQ(url.data(), "http://wpad.example/proxy.pac");
    loader::freeLibrary(module);
}

} // namespace
} // namespace platform::net
