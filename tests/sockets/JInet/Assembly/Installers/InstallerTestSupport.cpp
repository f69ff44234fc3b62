/*
 * Helpers shared by the installer tests. They build an instance that already carries the
 * configuration and a product configuration, fetch its authentication provider, and count captured
 * log records, either by exact level and message or by substring. The instance is built through
 * the same install path the tests then extend, so an installer under test finds the configuration
 * already in place.
 */
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetConfigInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet::installertest {

std::shared_ptr<JAuthProvider> authProviderOf(JInetInstance& instance)
{
    // dynamic_pointer_cast yields an empty pointer both when nothing is registered under the id
    // and when the registered service has another type.
    return std::dynamic_pointer_cast<JAuthProvider>(instance.getService(JInetServiceId::eAuthProvider));
}

std::shared_ptr<JInetInstance> makeConfiguredInstance(int32 registryRoot, const char16_t* registryKey,
                                                      bool disableSystemCredentials)
{
    auto instance = std::make_shared<JInetInstance>();
    // EXPECT rather than ASSERT is used because ASSERT cannot be used in a function that returns a
    // value; a failed install is still reported and the instance is still returned.
    EXPECT_EQ(instance->install(std::make_shared<JInetConfigInstaller>()), QvError::eNoError);
    EXPECT_EQ(instance->install(std::make_shared<JInetProductConfig>(registryRoot, 1, QvString(registryKey),
                                                                     QvString(u"Software/Vaskel/Tessarin"),
                                                                     QvString(u"https://example.invalid/"),
                                                                     disableSystemCredentials, true)),
              QvError::eNoError);
    return instance;
}

int countRecords(const qvtest::LogCapture& capture, int level, const std::u16string& message)
{
    int count = 0;
    for (const qvtest::LoggedRecord& record : capture.records()) {
        // Level and message must both match exactly, so a record with the right text at another
        // level is not counted.
        if (record.level == level && record.message == message) {
            ++count;
        }
    }
    return count;
}

int countContaining(const qvtest::LogCapture& capture, const std::u16string& text)
{
    int count = 0;
    for (const qvtest::LoggedRecord& record : capture.records()) {
        // This is a substring match at any level, so a message with extra text around it still
        // counts, once per record.
        if (record.message.find(text) != std::u16string::npos) {
            ++count;
        }
    }
    return count;
}

} // namespace sockets::jinet::installertest
