#pragma once
// The library configuration of the connection tests: product key "Software\Test", no
// I/O monitor, TLS for direct connections only when asked.

#include <memory>

#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"

namespace sockets::jinet::test {

inline std::shared_ptr<JInetConfig> testInetConfig(bool useSslForDirect = false)
{
    auto config = std::make_shared<JInetConfig>();
    config->setProductConfig(std::make_shared<JInetProductConfig>(0, 0, QvString(u"Software\\Test"), QvString(),
                                                                  QvString(), false, useSslForDirect));
    return config;
}

} // namespace sockets::jinet::test
