#pragma once
// Instances for the installer tests and a look into captured log records.

#include <memory>
#include <string>

#include "runtime/Shared/Code/QvTypes.h"
#include "tests/support/LogCapture.h"

namespace sockets::jinet {
class JAuthProvider;
class JInetInstance;
}

namespace sockets::jinet::installertest {

// A new instance with the configuration and a product configuration (registry root
// selector, product key, disableSystemCredentials) installed.
std::shared_ptr<JInetInstance> makeConfiguredInstance(int32 registryRoot = 1,
                                                      const char16_t* registryKey = u"Software/MorvaneInc/Tessarin",
                                                      bool disableSystemCredentials = false);

// The installed authentication provider; empty when none.
std::shared_ptr<JAuthProvider> authProviderOf(JInetInstance& instance);

// How many captured records have exactly this level and message.
int countRecords(const qvtest::LogCapture& capture, int level, const std::u16string& message);
// How many captured records contain the text, at any level.
int countContaining(const qvtest::LogCapture& capture, const std::u16string& text);

} // namespace sockets::jinet::installertest
